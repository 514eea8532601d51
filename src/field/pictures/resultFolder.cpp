/*
 * Builds the set of file batches that make a finished field's folder, and judges whether an
 * existing folder may be replaced by them. Each batch makes its file's text only when it runs, and
 * the batches hold the report and the other arguments by reference. isFieldResultEntry strips a
 * leading dot, folds numbered searched files into one name and matches the known names, with or
 * without a temporary suffix. resultFolderUsable applies it to every entry and looks for a valid
 * run record among the entries that are not temporary.
 */
#include "field/pictures/resultFolder.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "base/fileInput.h"
#include "field/engine/shardFormat.h"
#include "field/formats/fieldGpx.h"
#include "field/formats/fieldOutputs.h"
#include "field/formats/fieldPage.h"
#include "field/formats/geoJsonWriter.h"
#include "field/formats/kmlWriter.h"
#include "field/pictures/fieldPicture.h"
#include "field/pictures/trajectoryPicture.h"

namespace kestro {

namespace {

// The names a run of kestro-field writes into its folder: a field's files, a shard's and an
// update's (searched-N.gpx stands for searched-1.gpx, searched-2.gpx, ...).
constexpr const char* resultNames[] = {
    "impacts.csv",    "fallline.csv", "finds.csv",     "run.json",  "field.geojson",
    "grid.geojson",   "field.kml",    "field.png",     "field.svg", "trajectory.png",
    "trajectory.svg", "shard.json",   "samples.csv",   "tiles.csv", "field.gpx",
    "field.html",     "finds.txt",    "searched-N.gpx"};

// The records by which a folder is known as an earlier result; run.json lists every input and
// grows with the classes and finds, far below this.
constexpr const char* recordNames[] = {"run.json", "shard.json"};
// 64u << 20 is 67108864 bytes; a record that readWholeFile cannot read within this limit counts as
// an unrecorded result.
constexpr std::size_t recordByteLimit = 64u << 20;

// The marks are matched anywhere in the name, but this is only called after isFieldResultEntry has
// accepted it, so a temporary file is skipped without being read as a record.
bool isTemporaryEntry(const std::string& name) {
    return name.find(".partial-") != std::string::npos || name.find(".tmp-") != std::string::npos ||
           name.find(".kestro-") != std::string::npos;
}

}  // namespace

std::vector<FileBatch> fieldFileBatches(const FieldReport& report, const FieldInputs& inputs,
                                        const std::vector<MassClass>& classes,
                                        const FlightMethod& method, const std::string& version,
                                        const MapOptions& maps) {
    // make runs only when the batch runs, so each file's text exists only while it is written;
    // this batch always reports success and never touches the Fault.
    auto one = [](const char* name, auto make) -> FileBatch {
        return [name, make](NamedFiles& files, Fault&) {
            files.emplace_back(name, make());
            return true;
        };
    };
    auto picture = [&report](bool (*draw)(const FieldReport&, NamedFiles&, std::string&)) {
        return FileBatch{[&report, draw](NamedFiles& files, Fault& fault) {
            std::string error;
            if (draw(report, files, error)) return true;
            fault = Fault{"", 0, error};
            return false;
        }};
    };
    return {
        one("impacts.csv", [&] { return impactsCsv(report, inputs, classes); }),
        one("fallline.csv", [&] { return fallLineCsv(report); }),
        one("finds.csv", [&] { return findsCsv(report); }),
        one("tiles.csv", [&] { return tilesCsv(report); }),
        one("run.json",
            [&, version] {
                // version is captured by value, and everything else by reference.
                return runRecordJson(inputs, classes,
                                     RunRecordContext{version, method, &report.search});
            }),
        one("field.geojson", [&] { return fieldGeoJsonText(report); }),
        one("grid.geojson", [&] { return gridGeoJsonText(report, maps); }),
        one("field.kml", [&] { return fieldKmlText(report, maps); }),
        one("field.html", [&] { return fieldPageText(report, maps); }),
        FileBatch{[&report](NamedFiles& files, Fault& fault) {
            // The GPX writer reports failure through its error text rather than a flag, so the
            // file name is prefixed to give the message a place.
            GpxText gpx = fieldGpxText(report);
            if (!gpx.error.empty()) {
                fault = Fault{"", 0, "field.gpx: " + gpx.error};
                return false;
            }
            files.emplace_back("field.gpx", std::move(gpx.text));
            return true;
        }},
        picture(fieldPictureFiles),
        picture(trajectoryPictureFiles),
    };
}

// An entry an earlier run may have left: one of its results, or a temporary file of one (hidden
// or with a suffix, as earlier versions named them while writing).
bool isFieldResultEntry(std::string name) {
    // A hidden temporary such as ".field.png.tmp-1" loses its dot and then matches as field.png
    // followed by a mark.
    if (!name.empty() && name[0] == '.') name.erase(0, 1);
    const std::string searched = "searched-";
    // For "searched-12.gpx" the first non-digit is at 11, past the prefix's 9, so the name becomes
    // "searched-N.gpx". "searched-.gpx" (no digits) and "searched-12" (nothing after the digits)
    // are left as they are and match no result name.
    if (name.rfind(searched, 0) == 0) {
        const std::size_t digits = name.find_first_not_of("0123456789", searched.size());
        if (digits != std::string::npos && digits > searched.size())
            name = searched + "N" + name.substr(digits);
    }
    // A name passes either exactly or as a result name followed directly by a mark:
    // "run.json.partial-3" passes, "run.jsonx" does not.
    for (const std::string result : resultNames) {
        if (name == result) return true;
        if (name.rfind(result, 0) != 0) continue;
        const std::string rest = name.substr(result.size());
        for (const char* mark : {".partial-", ".tmp-", ".kestro-"}) {
            if (rest.rfind(mark, 0) == 0) return true;
        }
    }
    return false;
}

bool resultFolderUsable(const std::string& dir, bool force, Fault& fault) {
    if (!checkResultFolder(dir, fault)) return false;
    if (force) return true;
    const std::string howToProceed =
        ": the results replace the folder's whole content, so it is left as it is; give a new "
        "or empty folder, or --force to replace its content anyway";
    std::error_code code;
    std::string unrecordedResult;
    bool recorded = false;
    // The error_code form throws nothing; the first iteration error ends the loop.
    for (std::filesystem::directory_iterator entry(dir, code), end; !code && entry != end;
         entry.increment(code)) {
        const std::string name = entry->path().filename().string();
        std::error_code kind;
        // A directory is refused even when its name is a result's; a failed kind query counts as
        // not a directory.
        if (!isFieldResultEntry(name) || entry->is_directory(kind)) {
            fault = Fault{
                dir, 0, "holds '" + name + "', which is no result of kestro-field" + howToProceed};
            return false;
        }
        if (isTemporaryEntry(name)) continue;
        std::string text, why;
        const bool isRecord = std::find(std::begin(recordNames), std::end(recordNames), name) !=
                              std::end(recordNames);
        // Only a run.json or shard.json that reads within the limit and passes isKestroFieldRecord
        // sets recorded; the first other result is kept to name in the message.
        if (isRecord && readWholeFile(entry->path().string(), recordByteLimit, text, why) &&
            isKestroFieldRecord(text)) {
            recorded = true;
        } else if (unrecordedResult.empty()) {
            unrecordedResult = name;
        }
    }
    // A folder that is empty or holds only temporaries passes, and so does one with at least one
    // valid record beside any other results.
    if (!recorded && !unrecordedResult.empty()) {
        fault = Fault{dir, 0,
                      "holds '" + unrecordedResult +
                          "' but no run record of kestro-field (run.json or shard.json), so it is "
                          "no earlier result" +
                          howToProceed};
        return false;
    }
    return true;
}

}  // namespace kestro
