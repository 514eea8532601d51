// A finished strewn field read back from its folder for an update: its run record (launch point,
// mass classes, samples, the search's choices) and its impacts.csv (every sample's landing).
// The folder comes from outside: sizes are bounded and every number is checked.
#pragma once

#include <string>
#include <vector>

#include "field/engine/fieldTypes.h"
#include "field/engine/fieldUpdate.h"

namespace kestro {

struct FieldResultRead {
    FlownField field;
    std::string eventName;  // the event's name, else its file's stem
    // Each class's nominal landing (sample 0), for the maps' fall line; NaN where it did not land.
    std::vector<LatLon> nominal;
    std::string file;   // the file the error is about
    int line = 0;       // its line (0: the file as a whole)
    std::string error;  // empty on success, else one line saying what is wrong
};

// Reads the result folder `folder` (run.json and impacts.csv of kestro-field).
FieldResultRead readFieldResult(const std::string& folder);

// Finds, one a line: "LAT LON KG [LABEL]" (degrees, kg, a label of free text to the line's end);
// blank lines and lines starting with # are passed over. False with the reason in `error`.
bool parseFindLine(const std::string& text, FieldFind& find, std::string& error);

}  // namespace kestro
