// A finished strewn field's folder: every file kestro-field writes for it (the CSV files, the run
// record, the maps and the pictures), and whether a folder may be replaced by them. Shared by the
// program and the Python module, so that both write the same bytes into the same kind of folder.
#pragma once

#include <string>
#include <vector>

#include "base/fault.h"
#include "base/fileOutput.h"
#include "field/engine/ensemble.h"
#include "field/engine/fieldEvent.h"
#include "field/engine/fieldTypes.h"
#include "field/engine/mapGeometry.h"

namespace kestro {

// Every file of a finished field: the CSV files, the run record, the maps and the pictures, as
// batches for replaceFolder, so that they are written together or not at all. Each is made when
// it is written and freed after it, so that only the largest of them is in memory at a time (with
// the samples). The batches refer to the arguments, which must outlive them.
std::vector<FileBatch> fieldFileBatches(const FieldReport& report, const FieldInputs& inputs,
                                        const std::vector<MassClass>& classes,
                                        const FlightMethod& method, const std::string& version,
                                        const MapOptions& maps);

// The names a run of kestro-field writes into its folder: a field's files and a shard's.
bool isFieldResultEntry(std::string name);

// Whether the results may replace the folder `dir`, judged before anything is flown: the base's
// judgement of the place, and, since the results replace the folder's whole content, a folder
// that exists is empty or holds an earlier result of kestro-field and nothing else: its run
// record (run.json of a field, shard.json of a shard) and files of the names kestro-field
// writes. A user's own finds.csv or field.png without a run record is no earlier result.
// `force` gives up the second judgement. False with the reason in `fault`.
bool resultFolderUsable(const std::string& dir, bool force, Fault& fault);

}  // namespace kestro
