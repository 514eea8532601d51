// The files of a strewn field: impacts.csv, fallline.csv, finds.csv and the run record
// run.json, as text from the report; the program writes them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "field/engine/ensemble.h"
#include "field/engine/fieldEvent.h"
#include "field/engine/fieldTypes.h"

namespace kestro {

// CSV (RFC 4180: a header row with units in the column names, CRLF-free, no quoting needed
// since no field holds a comma). A value that is not a finite number is an empty field.
// impacts.csv prints each sample's drawn inputs, drawn again from the event (the report keeps
// only the outcome of a sample).
std::string impactsCsv(const FieldReport& report, const FieldInputs& inputs,
                       const std::vector<MassClass>& classes);
std::string fallLineCsv(const FieldReport& report);
std::string findsCsv(const FieldReport& report);

// What made a result, for run.json and for the shards.
struct RunRecordContext {
    std::string version;  // the program's version
    FlightMethod method;  // integrator and tolerance
    // The field's search, recorded with its choices and how many tiles hold 50 and 90 %; none:
    // no "search" member.
    const FieldSearch* search = nullptr;
};

// run.json: program, version, the inputs as understood, the seed, the model switches, the
// integrator; nothing that depends on the number of threads or shards or on the time of day.
std::string runRecordJson(const FieldInputs& inputs, const std::vector<MassClass>& classes,
                          const RunRecordContext& context);

// tiles.csv: the search tiles by rank, their corners (south-west, south-east, north-east,
// north-west), probability, cumulative probability and area; the header alone without a search.
std::string tilesCsv(const FieldReport& report);

// Every file of a finished field, by name: the CSV files and the run record.
std::vector<std::pair<std::string, std::string>> fieldFiles(const FieldReport& report,
                                                            const FieldInputs& inputs,
                                                            const std::vector<MassClass>& classes,
                                                            const std::string& version,
                                                            const FlightMethod& method);

}  // namespace kestro
