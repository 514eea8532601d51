#include "field/formats/resultReader.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/fileInput.h"

namespace kestro {

namespace {

// A run record is a few kilobytes; its finds and warnings keep it well under this.
constexpr std::size_t runRecordLimit = 16u << 20;
// A row of impacts.csv is under 300 bytes; twice that bounds a row with room to spare.
constexpr std::size_t impactsRowBytes = 600;
// A field of more worlds than this is not one kestro-field writes in one folder.
constexpr long long largestSampleCount = 100'000'000;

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

FieldResultRead readFieldResult(const std::string& folder) {
    using Json = nlohmann::json;
    FieldResultRead read;
    const std::string runPath = folder + "/run.json";
    const std::string notResult = ": not the result folder of a kestro-field run";
    std::string text, why;
    if (!readWholeFile(runPath, runRecordLimit, text, why))
        return fail(std::move(read), runPath, 0, "cannot read (" + why + ")" + notResult);
    const Json record = Json::parse(text, nullptr, false);
    const auto has = [](const Json& j, const char* key) {
        return j.is_object() && j.contains(key);
    };
    if (record.is_discarded() || !has(record, "program") || record["program"] != "kestro-field" ||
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
    if (!readWholeFile(impactsPath, (rows + 1) * impactsRowBytes, text, why))
        return fail(std::move(read), impactsPath, 0, "cannot read (" + why + ")" + notResult);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    read.nominal.assign(classes, LatLon{nan, nan});
    std::string_view rest = text;
    int lineNumber = 0;
    int classColumn = -1, sampleColumn = -1, latitudeColumn = -1, longitudeColumn = -1,
        endingColumn = -1;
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
        if (sample == 0) {
            read.nominal[static_cast<std::size_t>(massClass)] = {latitude, longitude};
        } else {
            field.landings.push_back(
                {static_cast<int>(massClass), static_cast<int>(sample), latitude, longitude});
        }
    }
    if (seen != rows)
        return fail(std::move(read), impactsPath, 0,
                    "holds " + std::to_string(seen) + " rows where the run record has " +
                        std::to_string(rows));
    return read;
}

}  // namespace kestro
