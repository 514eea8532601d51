// Fuzz target: the readers of what a search brings from outside, on arbitrary bytes. The first
// byte chooses the reader: a sounding's air file (air=, then the air looked up at heights across
// and beyond its rows), a GPX file of searched ground (then placed in a UTM zone as a track and
// as areas), a find's line, or a finished or updated field's folder for an update (the bytes
// before the first NUL as its run.json, then its impacts.csv, then after a second NUL an update's
// finds.txt). Every reader must refuse with a reason or give values the model can use: a finite,
// positive density; points on the earth; an update's searched files only by the folder's own
// names.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "field/formats/gpxReader.h"
#include "field/formats/resultReader.h"
#include "physics/soundingAir.h"

namespace {

void failWith(const char* what) {
    std::fprintf(stderr, "kestro fuzz: %s\n", what);
    std::abort();
}

void checkAir(const std::string& text) {
    kestro::SoundingAir air;
    long line = 0;
    std::string fault;
    if (!kestro::readSoundingAir(text, air, line, fault)) {
        if (fault.empty()) failWith("air refused without a reason");
        return;
    }
    const double low = air.rows.front().altitude, high = air.rows.back().altitude;
    for (int i = -2; i <= 12; ++i) {
        const double altitude = low + (high - low) * i / 10.0 + (i > 10 ? 3000.0 * i : 0.0);
        if (!std::isfinite(altitude) || altitude < -5000.0 || altitude > 120000.0) continue;
        const kestro::SoundingAirSample s = kestro::soundingAirAt(air, altitude);
        if (!(s.density > 0.0) || !std::isfinite(s.density) || !(s.speedOfSound > 0.0) ||
            !std::isfinite(s.speedOfSound) || !(s.dynamicViscosity > 0.0))
            failWith("accepted air gives a density, speed of sound or viscosity that is unusable");
    }
}

void checkGpx(std::string_view text) {
    const kestro::GpxReadResult read = kestro::readGpx(text);
    if (!read.error.empty()) return;
    for (const auto* paths : {&read.tracks, &read.routes})
        for (const kestro::GpxPathRead& path : *paths)
            for (const kestro::LatLon& p : path.points)
                if (!(std::fabs(p.latitude) <= 90.0) || !(std::fabs(p.longitude) <= 180.0))
                    failWith("a GPX point off the earth was accepted");
    for (const kestro::UtmZone zone : {kestro::UtmZone{33, true}, kestro::UtmZone{53, false}}) {
        const kestro::GroundResult ground = kestro::searchedGround(read, zone, 30.0, {0.8});
        (void)ground;
    }
}

void checkFind(const std::string& text) {
    kestro::FieldFind find;
    std::string error;
    if (kestro::parseFindLine(text, find, error)) {
        if (!(std::fabs(find.latitude) <= 90.0) || !(std::fabs(find.longitude) <= 180.0) ||
            !(find.mass > 0.0) || !std::isfinite(find.mass))
            failWith("a find off the earth or without a mass was accepted");
    }
}

void checkResult(std::string_view bytes) {
    // One folder per process, rewritten for every input.
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("kestro-fuzz-result-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(folder);
    // run.json, impacts.csv and an update's finds.txt, apart by NUL bytes.
    std::string_view parts[3];
    std::string_view rest = bytes;
    for (std::string_view& part : parts) {
        const std::size_t split = rest.find('\0');
        part = rest.substr(0, split);
        rest = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
    }
    const char* names[3] = {"run.json", "impacts.csv", "finds.txt"};
    for (int i = 0; i < 3; ++i)
        std::ofstream(folder / names[i], std::ios::binary).write(parts[i].data(), parts[i].size());
    const kestro::FieldResultRead read = kestro::readFieldResult(folder.string());
    if (!read.error.empty()) return;
    for (const auto& landing : read.field.landings)
        if (!(std::fabs(landing.latitude) <= 90.0) || !(std::fabs(landing.longitude) <= 180.0) ||
            landing.massClass < 0 ||
            static_cast<std::size_t>(landing.massClass) >= read.field.masses.size())
            failWith("a result's landing off the earth or its classes was accepted");
    for (const auto& find : read.finds)
        if (!(std::fabs(find.latitude) <= 90.0) || !(std::fabs(find.longitude) <= 180.0) ||
            !(find.mass > 0.0) || !std::isfinite(find.mass))
            failWith("an update's find off the earth or without a mass was accepted");
    for (std::size_t i = 0; i < read.searched.size(); ++i) {
        const auto& file = read.searched[i];
        // Only the folder's own copies, never a path that leads out of it.
        if (file.file != "searched-" + std::to_string(i + 1) + ".gpx" || !(file.sweep > 0.0) ||
            !(file.detection >= 0.0 && file.detection <= 1.0))
            failWith("an update's searched file outside the folder or out of range was accepted");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0: checkAir(std::string(bytes)); break;
        case 1: checkGpx(bytes); break;
        case 2: checkFind(std::string(bytes)); break;
        default: checkResult(bytes); break;
    }
    return 0;
}
