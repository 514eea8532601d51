#include "field/engine/shardFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

#include "base/csvRow.h"
#include "flight/fall.h"

namespace kestro {

namespace {

constexpr const char* shardFormat = "kestro-field shard 2";
// The format before shard.json recorded the checksum of its samples.
constexpr const char* shardFormatWithoutChecksum = "kestro-field shard 1";
constexpr int shardSampleFields = 34;  // columns of samples.csv
// The event reader allows at most 10^7 samples per class; anything above is no sample.
constexpr double maximumSampleOfClass = 10000000.0;

const char* const columnNames[] = {"index",
                                   "mass_class",
                                   "sample",
                                   "mass",
                                   "diameter",
                                   "density",
                                   "start_north",
                                   "start_east",
                                   "altitude",
                                   "speed",
                                   "inclination",
                                   "azimuth",
                                   "drag_factor",
                                   "wind_speed_factor",
                                   "wind_direction_shift",
                                   "ending",
                                   "time",
                                   "end_altitude",
                                   "end_latitude",
                                   "end_longitude",
                                   "end_north",
                                   "end_east",
                                   "distance",
                                   "end_inclination",
                                   "end_azimuth",
                                   "end_speed",
                                   "end_mass",
                                   "drag_coefficient",
                                   "body_density",
                                   "initial_mass",
                                   "north",
                                   "east",
                                   "latitude",
                                   "longitude"};
static_assert(std::size(columnNames) == shardSampleFields);

// The first of fields[first..last] that is not finite, or -1.
int firstNotFinite(const double* fields, int first, int last) {
    for (int k = first; k <= last; ++k) {
        if (!std::isfinite(fields[k])) return k;
    }
    return -1;
}

// A count or index of the header as a whole number of 64 bits. JSON writes numbers beyond that
// (1e61, 99999999999999999999) as floating point, which no conversion may be asked to squeeze
// into an integer: such a header is refused, whatever the bounds checked after.
std::int64_t headerWholeNumber(const nlohmann::json& json, const char* key) {
    const nlohmann::json& value = json.at(key);
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(number);
    } else if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    throw std::out_of_range(std::string(key) + " is not a whole number within 64 bits");
}

}  // namespace

std::uint64_t samplesChecksumOf(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::size_t shardSamplesByteLimit(std::int64_t count) {
    constexpr std::size_t headerBytes = 1024;
    constexpr std::size_t rowBytes = shardSampleFields * 25;
    return headerBytes + static_cast<std::size_t>(std::max<std::int64_t>(count, 0)) * rowBytes;
}

std::string shardHeaderJson(const ShardHeader& h) {
    nlohmann::ordered_json json;
    json["format"] = shardFormat;
    json["version"] = h.version;
    json["fingerprint"] = std::to_string(h.fingerprint);
    json["event"] = h.eventPath;
    json["precision"] = h.precisionPath;
    json["precision_given"] = h.precisionGiven;
    json["working_directory"] = h.workingDirectory;
    json["integrator"] = h.method.integrator == Integrator::euler ? "euler" : "adaptive";
    json["tolerance"] = h.method.tolerance;
    // Only a model other than the seed is named, so that a seed shard is the bytes it was.
    if (!h.method.physics.seed()) json["physics"] = physicsName(h.method.physics);
    // Likewise the DEM, only when one was flown.
    if (!h.method.dem.empty()) {
        json["dem"] = h.method.dem;
        if (h.method.undulationGiven) json["geoid_undulation_m"] = h.method.geoidUndulation;
    }
    json["shard"] = h.shard;
    json["shards"] = h.shards;
    json["begin"] = h.begin;
    json["end"] = h.end;
    json["total"] = h.total;
    char checksum[17];
    std::snprintf(checksum, sizeof checksum, "%016llx",
                  static_cast<unsigned long long>(h.samplesChecksum));
    json["samples_fnv1a64"] = checksum;
    return json.dump(2) + "\n";
}

bool isKestroFieldRecord(const std::string& text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return false;
    const auto program = json.find("program");
    if (program != json.end() && program->is_string() && *program == "kestro-field") return true;
    const auto format = json.find("format");
    return format != json.end() && format->is_string() &&
           (*format == shardFormat || *format == shardFormatWithoutChecksum);
}

bool parseShardHeader(const std::string& text, ShardHeader& h, std::string& error) {
    std::int64_t shard = 0;
    std::int64_t shards = 0;
    try {
        const nlohmann::json json = nlohmann::json::parse(text);
        if (json.at("format").get<std::string>() == shardFormatWithoutChecksum) {
            error =
                "written by an older kestro-field, without a checksum of its samples; fly the "
                "shards again";
            return false;
        }
        if (json.at("format").get<std::string>() != shardFormat) {
            error =
                std::string("not a shard of kestro-field (format is not '") + shardFormat + "')";
            return false;
        }
        h.version = json.at("version").get<std::string>();
        h.fingerprint = std::stoull(json.at("fingerprint").get<std::string>());
        h.eventPath = json.at("event").get<std::string>();
        h.precisionPath = json.at("precision").get<std::string>();
        h.precisionGiven = json.at("precision_given").get<bool>();
        h.workingDirectory = json.at("working_directory").get<std::string>();
        const std::string integrator = json.at("integrator").get<std::string>();
        if (integrator != "euler" && integrator != "adaptive") {
            error = "integrator is neither euler nor adaptive";
            return false;
        }
        h.method.integrator = integrator == "euler" ? Integrator::euler : Integrator::adaptive;
        h.method.tolerance = json.at("tolerance").get<double>();
        if (!(h.method.tolerance >= smallestTolerance && h.method.tolerance <= largestTolerance)) {
            error = "tolerance is not one --tolerance takes (1e-14 to 1e-2)";
            return false;
        }
        h.method.physics = PhysicsChoice{};
        if (json.contains("physics")) {
            std::string why;
            if (!physicsFromName(json.at("physics").get<std::string>(), h.method.physics, why) ||
                h.method.physics.seed()) {
                error = "physics names no model a shard is flown with (a seed shard names none)";
                return false;
            }
        }
        h.method.dem.clear();
        h.method.undulationGiven = false;
        h.method.geoidUndulation = 0.0;
        if (json.contains("dem")) {
            h.method.dem = json.at("dem").get<std::string>();
            if (json.contains("geoid_undulation_m")) {
                h.method.undulationGiven = true;
                h.method.geoidUndulation = json.at("geoid_undulation_m").get<double>();
            }
        }
        shard = headerWholeNumber(json, "shard");
        shards = headerWholeNumber(json, "shards");
        h.begin = headerWholeNumber(json, "begin");
        h.end = headerWholeNumber(json, "end");
        h.total = headerWholeNumber(json, "total");
        const std::string checksum = json.at("samples_fnv1a64").get<std::string>();
        const auto [stop, code] = std::from_chars(
            checksum.data(), checksum.data() + checksum.size(), h.samplesChecksum, 16);
        if (checksum.size() != 16 || code != std::errc{} || stop != checksum.data() + 16) {
            error = "samples_fnv1a64 is not 16 hexadecimal digits";
            return false;
        }
    } catch (const std::exception& fault) {
        error = std::string("unreadable shard header: ") + fault.what();
        return false;
    }
    // Bounds before any arithmetic: the merge sizes its tables by these numbers.
    if (h.total < 1 || h.total > maximumFieldSamples) {
        error = "total " + std::to_string(h.total) + " is not a field's sample count (1 to " +
                std::to_string(maximumFieldSamples) + ")";
        return false;
    }
    if (shards < 1 || shards > maximumShards || shards > h.total) {
        error = "shards " + std::to_string(shards) + " is not a shard count of a field of " +
                std::to_string(h.total) + " samples (1 to " +
                std::to_string(std::min<std::int64_t>(h.total, maximumShards)) + ")";
        return false;
    }
    if (shard < 1 || shard > shards) {
        error = "shard " + std::to_string(shard) + " is not one of the " + std::to_string(shards) +
                " shards";
        return false;
    }
    h.shard = static_cast<int>(shard);
    h.shards = static_cast<int>(shards);
    const SampleRange range = shardRange(h.total, h.shard, h.shards);
    if (h.begin != range.begin || h.end != range.end) {
        error = "begin " + std::to_string(h.begin) + " and end " + std::to_string(h.end) +
                " are not the slice of shard " + std::to_string(h.shard) + " of " +
                std::to_string(h.shards) + " (" + std::to_string(range.begin) + " and " +
                std::to_string(range.end) + ")";
        return false;
    }
    return true;
}

std::string shardSamplesCsv(const std::vector<SampleResult>& samples, std::int64_t firstIndex) {
    std::string out =
        "index,mass_class,sample,mass,diameter,density,start_north,start_east,altitude,speed,"
        "inclination,azimuth,drag_factor,wind_speed_factor,wind_direction_shift,ending,time,"
        "end_altitude,end_latitude,end_longitude,end_north,end_east,distance,end_inclination,"
        "end_azimuth,end_speed,end_mass,drag_coefficient,body_density,initial_mass,north,east,"
        "latitude,longitude\n";
    std::int64_t index = firstIndex;
    for (const SampleResult& s : samples) {
        const SampleInputs& in = s.inputs;
        const FallResult& f = s.fall;
        CsvRow{out}
            .i(index++)
            .i(s.massClass)
            .i(s.sample)
            .e(in.mass)
            .e(in.diameter)
            .e(in.density)
            .e(in.startNorth)
            .e(in.startEast)
            .e(in.altitude)
            .e(in.speed)
            .e(in.inclination)
            .e(in.azimuth)
            .e(in.dragFactor)
            .e(in.windSpeedFactor)
            .e(in.windDirectionShift)
            .i(static_cast<int>(f.ending))
            .e(f.time)
            .e(f.altitude)
            .e(f.latitude)
            .e(f.longitude)
            .e(f.north)
            .e(f.east)
            .e(f.distance)
            .e(f.inclination)
            .e(f.azimuth)
            .e(f.speed)
            .e(f.mass)
            .e(f.dragCoefficient)
            .e(f.bodyDensity)
            .e(f.initialMass)
            .e(s.north)
            .e(s.east)
            .e(s.latitude)
            .e(s.longitude)
            .end();
    }
    return out;
}

bool parseShardSamples(const std::string& path, const std::string& text, std::int64_t firstIndex,
                       std::int64_t count, FieldCounts counts, std::vector<SampleResult>& samples,
                       Fault& fault) {
    const int massClassCount = counts.massClasses;
    std::size_t at = text.find('\n');
    if (at == std::string::npos) {
        fault = Fault{path, 0, "has no header"};
        return false;
    }
    ++at;
    std::int64_t expected = firstIndex;
    long line = 1;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        ++line;
        if (end == std::string::npos) {
            fault = Fault{path, line, "truncated: the last line has no end"};
            return false;
        }
        const char* c = text.data() + at;
        const char* lineEnd = text.data() + end;
        at = end + 1;
        double fields[shardSampleFields];
        std::string_view spans[shardSampleFields];
        int n = 0;
        while (c <= lineEnd && n < shardSampleFields) {
            const char* stop = c;
            while (stop < lineEnd && *stop != ',') ++stop;
            const auto result = std::from_chars(c, stop, fields[n]);
            if (result.ec != std::errc{} || result.ptr != stop) {
                fault = Fault{path, line, "unreadable number"};
                return false;
            }
            spans[n] = std::string_view(c, static_cast<std::size_t>(stop - c));
            ++n;
            c = stop + 1;
        }
        if (n != shardSampleFields || c <= lineEnd) {
            fault = Fault{path, line, "needs 34 fields"};
            return false;
        }
        if (fields[0] != static_cast<double>(expected)) {
            fault = Fault{path, line, "index out of order"};
            return false;
        }
        ++expected;
        // Whole numbers in range before any conversion: a class indexes the statistics, and a
        // double outside int's range has no int value.
        if (!(fields[1] >= 0.0 && fields[1] < massClassCount) ||
            fields[1] != std::floor(fields[1])) {
            fault = Fault{path, line,
                          "mass_class '" + std::string(spans[1]) + "' is not one of the " +
                              std::to_string(massClassCount) + " mass classes (0 to " +
                              std::to_string(massClassCount - 1) + ")"};
            return false;
        }
        if (!(fields[2] >= 0.0 && fields[2] <= maximumSampleOfClass) ||
            fields[2] != std::floor(fields[2])) {
            fault =
                Fault{path, line, "sample '" + std::string(spans[2]) + "' is not a sample number"};
            return false;
        }
        if (!(fields[15] >= 0.0 && fields[15] <= static_cast<int>(FallEnding::stalled)) ||
            fields[15] != std::floor(fields[15])) {
            fault = Fault{path, line, "unknown ending"};
            return false;
        }
        // The class and sample an index stands for (see SampleRange): a row whose pair is another
        // index's would put a landing into the wrong class.
        const std::int64_t index = expected - 1;
        if (counts.perClass < 1 || fields[1] != static_cast<double>(index / counts.perClass) ||
            fields[2] != static_cast<double>(index % counts.perClass)) {
            fault = Fault{
                path, line,
                "mass_class '" + std::string(spans[1]) + "' and sample '" + std::string(spans[2]) +
                    "' are not those of index " + std::to_string(index) + " (" +
                    std::to_string(index / std::max<std::int64_t>(counts.perClass, 1)) + " and " +
                    std::to_string(index % std::max<std::int64_t>(counts.perClass, 1)) + ")"};
            return false;
        }
        // The drawn inputs are finite always; a fall's results only when its end state was:
        // a notFinite or stalled ending may leave them as they were.
        const auto ending = static_cast<FallEnding>(static_cast<int>(fields[15]));
        const bool resultsFinite = ending != FallEnding::notFinite && ending != FallEnding::stalled;
        int bad = firstNotFinite(fields, 3, 14);
        if (bad < 0 && resultsFinite) bad = firstNotFinite(fields, 16, 33);
        if (bad >= 0) {
            fault = Fault{path, line,
                          std::string(columnNames[bad]) + " '" + std::string(spans[bad]) +
                              "' is not a finite number"};
            return false;
        }
        if (resultsFinite && !(std::fabs(fields[32]) <= 90.0 && std::fabs(fields[33]) <= 360.0)) {
            fault = Fault{path, line,
                          "the landing (latitude '" + std::string(spans[32]) + "', longitude '" +
                              std::string(spans[33]) + "') lies outside the earth's coordinates"};
            return false;
        }
        SampleResult s;
        s.massClass = static_cast<int>(fields[1]);
        s.sample = static_cast<int>(fields[2]);
        SampleInputs& in = s.inputs;
        in.mass = fields[3];
        in.diameter = fields[4];
        in.density = fields[5];
        in.startNorth = fields[6];
        in.startEast = fields[7];
        in.altitude = fields[8];
        in.speed = fields[9];
        in.inclination = fields[10];
        in.azimuth = fields[11];
        in.dragFactor = fields[12];
        in.windSpeedFactor = fields[13];
        in.windDirectionShift = fields[14];
        FallResult& f = s.fall;
        f.ending = static_cast<FallEnding>(static_cast<int>(fields[15]));
        f.time = fields[16];
        f.altitude = fields[17];
        f.latitude = fields[18];
        f.longitude = fields[19];
        f.north = fields[20];
        f.east = fields[21];
        f.distance = fields[22];
        f.inclination = fields[23];
        f.azimuth = fields[24];
        f.speed = fields[25];
        f.mass = fields[26];
        f.dragCoefficient = fields[27];
        f.bodyDensity = fields[28];
        f.initialMass = fields[29];
        s.north = fields[30];
        s.east = fields[31];
        s.latitude = fields[32];
        s.longitude = fields[33];
        samples.push_back(s);
    }
    if (expected != firstIndex + count) {
        fault = Fault{path, 0,
                      "holds " + std::to_string(expected - firstIndex) + " of " +
                          std::to_string(count) + " samples"};
        return false;
    }
    return true;
}

}  // namespace kestro
