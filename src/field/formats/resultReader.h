// A finished strewn field read back from its folder for an update: its run record (launch point,
// mass classes, samples, the search's choices) and its impacts.csv (every sample's landing).
// An updated field's folder reads the same way: its run.json holds the flown field's record, its
// impacts.csv is the flown field's, and it adds the evidence taken so far (finds.txt and the
// searched-N.gpx files with their sweeps and detections), so that an update of an update starts
// from the flown worlds with all the evidence. The folder comes from outside: sizes are bounded
// and every number is checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "field/engine/fieldTypes.h"
#include "field/engine/fieldUpdate.h"

namespace kestro {

// A file of searched ground kept in an updated field's folder, with what it was searched with.
struct SearchedRecord {
    std::string source;      // the path it was first read from, as run.json records it
    std::string file;        // its copy in the folder: searched-N.gpx (N from 1)
    double sweep = 0.0;      // m, sweep width of its tracks
    double detection = 0.0;  // probability of detection, [0, 1]
    std::size_t tracks = 0;  // what it held: swept tracks and closed areas
    std::size_t areas = 0;
};

struct FieldResultRead {
    FlownField field;
    std::string eventName;        // the event's name, else its file's stem
    double launchAltitude = 0.0;  // m, the event's start
    double flightAzimuth = 0.0;   // degrees, direction of travel (azi + 180), [0, 360)
    std::uint64_t seed = 0;       // the ensemble's master seed
    std::string windSource;       // "profile wind.txt", "constant": for the pictures' caption
    // The flown field's run record as read (the folder's run.json, or the record an updated
    // field's run.json keeps), for the next update to keep in turn.
    std::string fieldRecord;
    std::uint64_t impactsChecksum = 0;     // FNV-1a of impacts.csv's bytes (samplesChecksumOf)
    bool updated = false;                  // an updated field's folder
    std::vector<FieldFind> finds;          // the finds an update took so far, in order
    std::vector<SearchedRecord> searched;  // the searched ground it took so far, in order
    // Each class's nominal landing (sample 0), for the maps' fall line; NaN where it did not land.
    std::vector<LatLon> nominal;
    std::string file;   // the file the error is about
    int line = 0;       // its line (0: the file as a whole)
    std::string error;  // empty on success, else one line saying what is wrong
};

// Reads the result folder `folder` (run.json and impacts.csv of kestro-field, and of an update
// also finds.txt and the names, sweeps and detections of its searched-N.gpx files, which the
// caller reads as GPX). An updated field's impacts.csv must have the bytes its run.json records.
FieldResultRead readFieldResult(const std::string& folder);

// The most bytes impacts.csv of `read`'s field may hold (its rows times a generous row).
std::size_t impactsByteLimit(const FieldResultRead& read);

// The finds of a finds file (parseFindLine a line; blank lines and # comments passed over), each
// with its line number; false with the failing line in `line` and the reason in `error`.
bool parseFindsText(const std::string& text, std::vector<FieldFind>& finds, int& line,
                    std::string& error);

// A finds file of `finds`, one "LAT LON KG LABEL" a line, numbers in the shortest text that reads
// back to the same value (so that parseFindsText gives the finds back bit for bit); a label's
// line breaks become spaces.
std::string findsFileText(const std::vector<FieldFind>& finds);

// Finds, one a line: "LAT LON KG [LABEL]" (degrees, kg, a label of free text to the line's end);
// blank lines and lines starting with # are passed over. False with the reason in `error`.
bool parseFindLine(const std::string& text, FieldFind& find, std::string& error);

}  // namespace kestro
