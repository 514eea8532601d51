#include "field/formats/resultReader.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/fileInput.h"
#include "base/numberText.h"
#include "field/engine/shardFormat.h"

namespace kestro {

namespace {

// A run record is a few kilobytes; its finds and warnings keep it well under this.
constexpr std::size_t runRecordLimit = 16u << 20;
// A row of impacts.csv is under 300 bytes; twice that bounds a row with room to spare.
constexpr std::size_t impactsRowBytes = 600;
// A field of more worlds than this is not one kestro-field writes in one folder.
constexpr long long largestSampleCount = 100'000'000;
// A finds file is a line per stone: a megabyte holds tens of thousands.
constexpr std::size_t findsFileLimit = 1u << 20;
// Searched files an update keeps: a search team's days of tracks, file by file.
constexpr std::size_t mostSearchedFiles = 10'000;

bool readNumber(std::string_view text, double& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    if (*first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && std::isfinite(value);
}

bool readInteger(std::string_view text, long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> splitComma(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

FieldResultRead fail(FieldResultRead read, std::string file, int line, std::string error) {
    read.file = std::move(file);
    read.line = line;
    read.error = std::move(error);
    return read;
}

}  // namespace

bool parseFindLine(const std::string& text, FieldFind& find, std::string& error) {
    std::string_view rest = text;
    double values[3] = {};
    for (double& value : values) {
        const std::size_t begin = rest.find_first_not_of(" \t");
        if (begin == std::string_view::npos) {
            error = "a find needs LAT LON KG [LABEL], not '" + text + "'";
            return false;
        }
        rest.remove_prefix(begin);
        const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
        if (!readNumber(rest.substr(0, end), value)) {
            error = "a find needs LAT LON KG [LABEL] as finite numbers, not '" + text + "'";
            return false;
        }
        rest.remove_prefix(end);
    }
    if (!(std::fabs(values[0]) <= 90.0) || !(std::fabs(values[1]) <= 180.0) || !(values[2] > 0.0)) {
        error =
            "a find needs a latitude in [-90, 90], a longitude in [-180, 180] and a mass > 0 "
            "kg, not '" +
            text + "'";
        return false;
    }
    const std::size_t label = rest.find_first_not_of(" \t");
    find.latitude = values[0];
    find.longitude = values[1];
    find.mass = values[2];
    find.label = label == std::string_view::npos ? std::string() : std::string(rest.substr(label));
    while (!find.label.empty() &&
           (find.label.back() == ' ' || find.label.back() == '\t' || find.label.back() == '\r'))
        find.label.pop_back();
    return true;
}

std::size_t impactsByteLimit(const FieldResultRead& read) {
    const std::size_t rows =
        read.field.masses.size() * (static_cast<std::size_t>(read.field.samples) + 1);
    return (rows + 1) * impactsRowBytes;
}

bool parseFindsText(const std::string& text, std::vector<FieldFind>& finds, int& line,
                    std::string& error) {
    std::size_t start = 0;
    for (line = 1; start < text.size(); ++line) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string row = text.substr(start, end - start);
        start = end + 1;
        const std::size_t first = row.find_first_not_of(" \t\r");
        if (first == std::string::npos || row[first] == '#') continue;
        FieldFind find;
        if (!parseFindLine(row, find, error)) return false;
        find.line = line;
        finds.push_back(std::move(find));
    }
    line = 0;
    return true;
}

std::string findsFileText(const std::vector<FieldFind>& finds) {
    std::string text = "# latitude_deg longitude_deg mass_kg label\n";
    for (const FieldFind& f : finds) {
        text +=
            shortestText(f.latitude) + " " + shortestText(f.longitude) + " " + shortestText(f.mass);
        std::string label = f.label;
        for (char& c : label)
            if (c == '\n' || c == '\r') c = ' ';
        if (!label.empty()) text += " " + label;
        text += "\n";
    }
    return text;
}

FieldResultRead readFieldResult(const std::string& folder) {
    using Json = nlohmann::json;
    FieldResultRead read;
    const std::string runPath = folder + "/run.json";
    const std::string notResult = ": not the result folder of a kestro-field run";
    std::string text, why;
    if (!readWholeFile(runPath, runRecordLimit, text, why))
        return fail(std::move(read), runPath, 0, "cannot read (" + why + ")" + notResult);
    const Json whole = Json::parse(text, nullptr, false);
    const auto has = [](const Json& j, const char* key) {
        return j.is_object() && j.contains(key);
    };
    // An updated field keeps the flown field's record whole.
    read.updated = has(whole, "command") && whole["command"] == "update";
    if (read.updated && !(has(whole, "field") && whole["field"].is_object()))
        return fail(std::move(read), runPath, 0,
                    "the update's record lacks the field's" + notResult);
    const Json& record = read.updated ? whole["field"] : whole;
    if (whole.is_discarded() || !has(record, "program") || record["program"] != "kestro-field" ||
        !has(record, "scenario") || !has(record, "ensemble") || !has(record, "mass_classes") ||
        !record.at("mass_classes").is_array() || !has(record, "search"))
        return fail(std::move(read), runPath, 0, "not the run record of a field" + notResult);
    try {
        FlownField& field = read.field;
        field.launch = {record.at("scenario").at("lat_deg").get<double>(),
                        record.at("scenario").at("lon_deg").get<double>()};
        for (const Json& c : record.at("mass_classes"))
            field.masses.push_back(c.at("mass_kg").get<double>());
        const long long samples = record.at("ensemble").at("samples_per_class").get<long long>();
        const Json& search = record.at("search");
        const std::string weighting = search.at("class_weights").get<std::string>();
        field.options.tileSide = search.at("tile_side_m").get<double>();
        if (field.masses.empty() || samples < 0 || samples > largestSampleCount ||
            !parseClassWeighting(weighting, field.options) ||
            !(field.options.tileSide >= 10.0 && field.options.tileSide <= 100000.0) ||
            !(std::fabs(field.launch.latitude) <= 90.0) ||
            !(std::fabs(field.launch.longitude) <= 180.0))
            return fail(std::move(read), runPath, 0, "the run record's field is out of range");
        for (const double m : field.masses)
            if (!(m > 0.0) || !std::isfinite(m))
                return fail(std::move(read), runPath, 0, "a mass class is not a positive mass");
        field.samples = static_cast<int>(samples);
        const Json& event = record.at("event");
        read.eventName = event.at("name").is_string() ? event.at("name").get<std::string>() : "";
        if (read.eventName.empty() && event.at("path").is_string())
            read.eventName =
                std::filesystem::path(event.at("path").get<std::string>()).stem().string();
        // For the maps' start and titles only: a record without them draws no arrow of flight.
        const Json& scenario = record.at("scenario");
        if (scenario.contains("alt_m") && scenario["alt_m"].is_number())
            read.launchAltitude = scenario["alt_m"].get<double>();
        if (scenario.contains("azi_deg") && scenario["azi_deg"].is_number())
            read.flightAzimuth = std::fmod(scenario["azi_deg"].get<double>() + 180.0, 360.0);
        if (!std::isfinite(read.launchAltitude) || !(read.flightAzimuth >= 0.0))
            read.launchAltitude = 0.0, read.flightAzimuth = 0.0;
        if (record.contains("wind") && record["wind"].is_object()) {
            const Json& wind = record["wind"];
            if (wind.contains("source") && wind["source"].is_string())
                read.windSource = wind["source"].get<std::string>();
            if (wind.contains("path") && wind["path"].is_string())
                read.windSource += " " + wind["path"].get<std::string>();
        }
        const Json& ensemble = record.at("ensemble");
        if (ensemble.contains("seed") && ensemble["seed"].is_number_unsigned())
            read.seed = ensemble["seed"].get<std::uint64_t>();
        read.fieldRecord = record.dump();
        if (read.updated) {
            const Json& searched = whole.at("searched");
            if (!searched.is_array() || searched.size() > mostSearchedFiles)
                return fail(std::move(read), runPath, 0, "the update's searched files are no list");
            for (std::size_t i = 0; i < searched.size(); ++i) {
                const Json& s = searched[i];
                SearchedRecord kept;
                kept.source = s.at("path").get<std::string>();
                kept.file = s.at("file").get<std::string>();
                kept.sweep = s.at("sweep_m").get<double>();
                kept.detection = s.at("detection").get<double>();
                kept.tracks = s.at("tracks").get<std::size_t>();
                kept.areas = s.at("areas").get<std::size_t>();
                // Only the folder's own copies, by the names an update gives them.
                if (kept.file != "searched-" + std::to_string(i + 1) + ".gpx" ||
                    !(kept.sweep >= 0.1 && kept.sweep <= 10000.0) ||
                    !(kept.detection >= 0.0 && kept.detection <= 1.0))
                    return fail(
                        std::move(read), runPath, 0,
                        "searched file " + std::to_string(i + 1) + " is not searched-" +
                            std::to_string(i + 1) +
                            ".gpx with a sweep of 0.1 to 10000 m and a detection in [0, 1]");
                read.searched.push_back(std::move(kept));
            }
            const std::string checksum = whole.at("impacts_checksum").get<std::string>();
            if (checksum.size() != 16 ||
                std::from_chars(checksum.data(), checksum.data() + checksum.size(),
                                read.impactsChecksum, 16)
                        .ptr != checksum.data() + checksum.size())
                return fail(std::move(read), runPath, 0,
                            "impacts_checksum is not 16 hexadecimal digits");
        }
    } catch (const Json::exception&) {
        return fail(std::move(read), runPath, 0,
                    "the run record lacks a value or has one of the "
                    "wrong kind" +
                        notResult);
    }

    FlownField& field = read.field;
    const std::size_t classes = field.masses.size();
    const std::size_t rows = classes * (static_cast<std::size_t>(field.samples) + 1);
    const std::string impactsPath = folder + "/impacts.csv";
    if (!readWholeFile(impactsPath, impactsByteLimit(read), text, why))
        return fail(std::move(read), impactsPath, 0, "cannot read (" + why + ")" + notResult);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    read.nominal.assign(classes, LatLon{nan, nan});
    std::string_view rest = text;
    int lineNumber = 0;
    int classColumn = -1, sampleColumn = -1, latitudeColumn = -1, longitudeColumn = -1,
        endingColumn = -1;
    // Columns that only describe a landing on the maps: missing or not a number, they read as 0.
    int describing[5] = {-1, -1, -1, -1, -1};
    const char* describingNames[5] = {"north_m", "east_m", "final_mass_kg", "flight_time_s",
                                      "impact_speed_m_s"};
    std::size_t columns = 0, seen = 0;
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        if (newline == std::string_view::npos)
            return fail(std::move(read), impactsPath, lineNumber + 1, "the last line is cut off");
        const std::string_view line = rest.substr(0, newline);
        rest.remove_prefix(newline + 1);
        ++lineNumber;
        const std::vector<std::string_view> fields = splitComma(line);
        if (lineNumber == 1) {
            columns = fields.size();
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const int at = static_cast<int>(i);
                if (fields[i] == "mass_class") classColumn = at;
                if (fields[i] == "sample") sampleColumn = at;
                if (fields[i] == "latitude_deg") latitudeColumn = at;
                if (fields[i] == "longitude_deg") longitudeColumn = at;
                if (fields[i] == "ending") endingColumn = at;
                for (int d = 0; d < 5; ++d)
                    if (fields[i] == describingNames[d]) describing[d] = at;
            }
            if (classColumn < 0 || sampleColumn < 0 || latitudeColumn < 0 || longitudeColumn < 0 ||
                endingColumn < 0)
                return fail(std::move(read), impactsPath, 1,
                            "the header lacks mass_class, sample, latitude_deg, longitude_deg or "
                            "ending");
            continue;
        }
        long long massClass = 0, sample = 0;
        if (fields.size() != columns || !readInteger(fields[classColumn], massClass) ||
            !readInteger(fields[sampleColumn], sample) || massClass < 0 ||
            static_cast<std::size_t>(massClass) >= classes || sample < 0 || sample > field.samples)
            return fail(std::move(read), impactsPath, lineNumber,
                        "not a landing of the run record's classes and samples");
        ++seen;
        if (fields[endingColumn] != "landed") continue;
        double latitude = 0.0, longitude = 0.0;
        if (!readNumber(fields[latitudeColumn], latitude) ||
            !readNumber(fields[longitudeColumn], longitude) || !(std::fabs(latitude) <= 90.0) ||
            !(std::fabs(longitude) <= 180.0))
            return fail(std::move(read), impactsPath, lineNumber, "a landing off the earth");
        double described[5] = {};
        for (int d = 0; d < 5; ++d)
            if (describing[d] >= 0 && !readNumber(fields[describing[d]], described[d]))
                described[d] = 0.0;
        if (sample == 0) {
            read.nominal[static_cast<std::size_t>(massClass)] = {latitude, longitude};
        } else {
            field.landings.push_back({static_cast<int>(massClass), static_cast<int>(sample),
                                      latitude, longitude, described[0], described[1], described[2],
                                      described[3], described[4]});
        }
    }
    if (seen != rows)
        return fail(std::move(read), impactsPath, 0,
                    "holds " + std::to_string(seen) + " rows where the run record has " +
                        std::to_string(rows));
    const std::uint64_t checksum = samplesChecksumOf(text);
    if (read.updated && checksum != read.impactsChecksum)
        return fail(std::move(read), impactsPath, 0,
                    "is not the field this update's run.json was made from (its bytes differ)");
    read.impactsChecksum = checksum;
    if (read.updated) {
        const std::string findsPath = folder + "/finds.txt";
        if (!readWholeFile(findsPath, findsFileLimit, text, why))
            return fail(std::move(read), findsPath, 0, "cannot read (" + why + ")");
        int line = 0;
        std::string error;
        if (!parseFindsText(text, read.finds, line, error))
            return fail(std::move(read), findsPath, line, error);
    }
    return read;
}

}  // namespace kestro
