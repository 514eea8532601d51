// What a strewn field will hold in memory, judged before anything is flown, so that a field too
// large for the machine is refused in a second with one line instead of failing after minutes.
#pragma once

#include <cstdint>
#include <string>

#include "field/engine/fieldTypes.h"

namespace kestro {

// Bytes a flown sample is kept in until the files are written.
constexpr std::int64_t keptBytesPerSample = sizeof(SampleOutcome);  // 64
// Bytes a shard keeps of a sample: every number of it (SampleResult, 256 bytes) and its row of
// samples.csv, whose 34 numbers in shortest round-trip form take at most 24 characters each,
// twice over for the room a growing text reserves (measured: 1.2 KB a sample at 10^5 samples,
// the rows 537 characters on average).
constexpr std::int64_t shardBytesPerSample = sizeof(SampleResult) + 2 * 34 * 24;
// Bytes a sample costs while the files are made: each file is made and freed alone, and the
// largest is field.geojson's text, some 300 bytes a sample (the picture draws a dot per landing
// only up to 20 000 landings, and shades the regions beyond). scripts/field-memory.sh measured
// 554 bytes a sample of peak resident memory (all of it, the kept 64 bytes included) at 10^5
// falls and 435 at 10^6; kept and output bytes together keep a fifth above the larger.
constexpr std::int64_t outputBytesPerSample = 600;
// What any run holds besides its samples: the program, the event, the nominal track, the
// pictures' 1600 x 1200 canvases (7.7 MB each), the search's grids and the threads' run
// contexts; 49.6 MB measured for the bundled example with 10 falls, and a fifth above it.
constexpr std::int64_t fixedBytes = 60ll << 20;

// The largest field kestro-field accepts: masscount x (samples + 1) falls. At the bytes above it
// is estimated at 6.2 GB, which this project's 23 GB machine holds when nothing else takes much
// of it.
constexpr std::int64_t maximumFalls = 10000000;

struct MemoryEstimate {
    std::int64_t samples = 0;         // samples this run flies
    std::int64_t bytesPerSample = 0;  // kept and working bytes of each
    std::int64_t bytes = 0;           // the whole estimate
};

// The estimate of a run that flies `samples` samples; `shard` for a shard (which writes
// samples.csv only).
MemoryEstimate estimateMemory(std::int64_t samples, bool shard);

// Reads a size such as "512M", "2G", "1.5G", "800k" or "1048576" (bytes); K, M, G and T are
// powers of 1024, a trailing "B" or "iB" is allowed. False for anything else or for 0.
bool parseMemorySize(const std::string& text, std::int64_t& bytes);

// The memory this machine can give a new process: MemAvailable of /proc/meminfo, else the
// physical memory (sysconf); 0 when neither is known.
std::int64_t availableMemory();

// "1.9 GB", "512.0 MB", "900 kB" (powers of 1024), locale-free.
std::string memoryText(std::int64_t bytes);

}  // namespace kestro
