// The maps and pictures of real events flown by the ensemble: the bundled example and the two
// recovered falls under validation/. Every file opens; the coordinates of the maps are those of
// impacts.csv to its printed digits; the files are kept in the build folder to be looked at.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "field/engine/ensemble.h"
#include "field/engine/fieldEvent.h"
#include "field/engine/fieldReport.h"
#include "field/formats/fieldOutputs.h"
#include "field/formats/geoJsonWriter.h"
#include "field/formats/kmlWriter.h"
#include "field/pictures/fieldPicture.h"
#include "field/pictures/trajectoryPicture.h"
#include "fieldFileWriting.h"
#include "fieldMapChecks.h"
#include "support/testSupport.h"

namespace kestro::test {
namespace {

// Runs in `folder` for the life of the object (events name their wind files relative to it).
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const std::string& folder)
        : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingDirectory() { std::filesystem::current_path(before_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  private:
    std::filesystem::path before_;
};

// The event flown as kestro-field flies it (read, every sample on two threads, the report), with
// at most 20 Monte Carlo samples a class.
bool flyEvent(const std::string& folder, const std::string& file, FieldReport& report,
              FieldInputs& inputs) {
    WorkingDirectory inside(folder);
    std::vector<Fault> errors;
    if (!readFieldInputs(file, "", inputs, errors)) {
        for (const Fault& e : errors) ADD_FAILURE() << e.file << ":" << e.line << ": " << e.text;
        return false;
    }
    // Twenty draws a class show every kind of feature; the events' own 100 and 200 would make
    // this test take minutes under the sanitizers.
    inputs.ensemble.samples = std::min(inputs.ensemble.samples, 20);
    const std::vector<MassClass> classes = massClassesOf(inputs);
    const FlightMethod method;
    std::vector<SampleOutcome> samples =
        flyEnsemble(inputs, classes, method, SampleRange{0, sampleCount(inputs)}, 2, nullptr);
    report = buildFieldReport(inputs, classes, std::move(samples), method);
    return true;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, start = at + 1))
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

struct Event {
    const char* name;
    const char* folder;  // under the project's source folder
    const char* file;
};

const Event events[] = {
    {"example", "examples", "strewn-field.txt"},
    {"murrili", "validation/murrili", "event.txt"},
    {"winchcombe", "validation/winchcombe", "event.txt"},
};

TEST(FieldRealEvents, MapsAndPicturesOpenAndAgreeWithImpactsCsv) {
    for (const Event& event : events) {
        SCOPED_TRACE(event.name);
        FieldReport report;
        FieldInputs inputs;
        ASSERT_TRUE(flyEvent(projectSourceDir() + "/" + event.folder, event.file, report, inputs));
        const std::string dir = std::string(KESTRO_FIELD_PREVIEW_DIR) + "/" + event.name;
        std::filesystem::create_directories(dir);
        std::string error;
        ASSERT_TRUE(writeFieldGeoJson(report, MapOptions{}, dir, error)) << error;
        ASSERT_TRUE(writeFieldKml(report, MapOptions{}, dir, error)) << error;
        ASSERT_TRUE(drawFieldPictures(report, dir, error)) << error;
        ASSERT_TRUE(drawTrajectoryPictures(report, dir, error)) << error;
        const std::string csv = impactsCsv(report, inputs, massClassesOf(inputs));
        writeFile(dir + "/impacts.csv", csv);
        expectPictures(dir, "field");
        expectPictures(dir, "trajectory");

        const json field = json::parse(readFile(dir + "/field.geojson"));
        expectRfc7946(field);
        expectRfc7946(json::parse(readFile(dir + "/grid.geojson")));
        std::vector<const json*> impacts;
        for (const json& feature : field["features"])
            if (feature["properties"]["kind"] == "impact") impacts.push_back(&feature);
        ASSERT_EQ(impacts.size(), report.samples.size())
            << "every sample of these events ends on the ground";

        // Each row of impacts.csv against the impact of the same class and sample: the same
        // longitude and latitude to the CSV's 7 decimals, longitude first.
        const std::vector<std::string> rows = split(csv, '\n');
        const std::vector<std::string> header = split(rows[0], ',');
        const auto column = [&header](const char* name) {
            return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) -
                                            header.begin());
        };
        const std::size_t latitudeColumn = column("latitude_deg");
        const std::size_t longitudeColumn = column("longitude_deg");
        ASSERT_LT(longitudeColumn, header.size());
        std::size_t checked = 0;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            if (rows[r].empty()) continue;
            const std::vector<std::string> cells = split(rows[r], ',');
            const json& impact = *impacts.at(r - 1);
            ASSERT_EQ(impact["properties"]["mass_class"].get<int>(), std::stoi(cells[0]));
            ASSERT_EQ(impact["properties"]["sample"].get<int>(), std::stoi(cells[1]));
            EXPECT_EQ(impact["geometry"]["coordinates"][0].get<double>(),
                      number(cells[longitudeColumn]));
            EXPECT_EQ(impact["geometry"]["coordinates"][1].get<double>(),
                      number(cells[latitudeColumn]));
            ++checked;
        }
        EXPECT_EQ(checked, report.samples.size());

        if (!ogrinfoPresent()) continue;
        for (const char* name : {"field.geojson", "grid.geojson", "field.kml"})
            expectClean(ogrinfo("-ro -al -so '" + dir + "/" + name + "'"));
        // GDAL reads back the last sample of the heaviest class where impacts.csv puts it.
        const SampleOutcome& last = report.samples.back();
        const std::string readBack = ogrinfo(
            "-ro -al -where \"kind='impact' AND mass_class=" + std::to_string(last.massClass) +
            " AND sample=" + std::to_string(last.sample) + "\" '" + dir + "/field.geojson'");
        const std::vector<std::string> lastRow = split(rows[rows.size() - 2], ',');
        double longitude = 0.0, latitude = 0.0;
        ASSERT_TRUE(firstPoint(readBack, longitude, latitude)) << readBack;
        EXPECT_EQ(longitude, number(lastRow[longitudeColumn]));
        EXPECT_EQ(latitude, number(lastRow[latitudeColumn]));
    }
}

}  // namespace
}  // namespace kestro::test
