// The files of a strewn field: impacts.csv, fallline.csv, finds.csv and the run record
// run.json; a shard's partial result (shard.json and samples.csv, every number exact); and the
// writing of a set of files so that none of them looks finished before all are.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "field/ensemble.h"
#include "field/fieldEvent.h"
#include "field/fieldTypes.h"

namespace kestro {

// CSV (RFC 4180: a header row with units in the column names, CRLF-free, no quoting needed
// since no field holds a comma). A value that is not a finite number is an empty field.
std::string impactsCsv(const FieldReport& report);
std::string fallLineCsv(const FieldReport& report);
std::string findsCsv(const FieldReport& report);

// What made a result, for run.json and for the shards.
struct RunRecordContext {
    std::string version;  // the program's version
    FlightMethod method;  // integrator and tolerance
};

// run.json: program, version, the inputs as understood, the seed, the model switches, the
// integrator; nothing that depends on the number of threads or shards or on the time of day.
std::string runRecordJson(const FieldInputs& inputs, const std::vector<MassClass>& classes,
                          const RunRecordContext& context);

// A shard's header: which inputs, which slice, how to find the inputs again for the merge.
struct ShardHeader {
    std::string version;
    std::uint64_t fingerprint = 0;
    std::string eventPath;         // absolute
    std::string precisionPath;     // absolute, or empty when none was read
    std::string workingDirectory;  // where the event's relative paths were resolved
    bool precisionGiven = false;   // named with --precision (else found as Kestro.ini)
    FlightMethod method;
    int shard = 1;
    int shards = 1;
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::int64_t total = 0;
};

std::string shardHeaderJson(const ShardHeader& header);
bool parseShardHeader(const std::string& text, ShardHeader& header, std::string& error);

// Every number of every result in its shortest exact decimal form, one row per index.
std::string shardSamplesCsv(const std::vector<SampleResult>& samples, std::int64_t firstIndex);
bool parseShardSamples(const std::string& text, std::int64_t firstIndex, std::int64_t count,
                       std::vector<SampleResult>& samples, std::string& error);

// Writes each (name, content) into `dir` under a temporary name, and only when all are written
// completely renames them to their names. On failure nothing is renamed, the temporary files are
// removed and `error` says which file and why.
bool writeFileSet(const std::string& dir,
                  const std::vector<std::pair<std::string, std::string>>& files,
                  std::string& error);

// Creates `dir` (and its parents) when missing; false with the reason when it cannot be made or
// is not a writable folder.
bool prepareOutputDirectory(const std::string& dir, std::string& error);

}  // namespace kestro
