/*
 * Sizes a strewn field's memory before anything is flown, and reads the limits it is checked
 * against. estimateMemory adds a fixed cost to a per-sample cost, parseMemorySize turns a size
 * text into bytes, availableMemory asks the machine, and memoryText prints a byte count back in
 * powers of 1024.
 */
#include "field/engine/fieldMemory.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/numberText.h"

namespace kestro {

// A full run pays both the kept and the output bytes for each sample. A shard only writes
// samples.csv, so it pays shardBytesPerSample alone. With zero samples the estimate is just
// fixedBytes.
MemoryEstimate estimateMemory(std::int64_t samples, bool shard) {
    MemoryEstimate estimate;
    estimate.samples = samples;
    estimate.bytesPerSample =
        shard ? shardBytesPerSample : keptBytesPerSample + outputBytesPerSample;
    estimate.bytes = fixedBytes + samples * estimate.bytesPerSample;
    return estimate;
}

bool parseMemorySize(const std::string& text, std::int64_t& bytes) {
    // A leading digit is required, so "", ".5" and "-1" are refused.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    std::size_t at = 0;
    while (at < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.'))
        ++at;
    double value = 0.0;
    const auto read = std::from_chars(text.data(), text.data() + at, value);
    // The number must use every scanned character: "1.2.3" parses as 1.2 and stops short, so it is
    // refused.
    if (read.ec != std::errc{} || read.ptr != text.data() + at || !std::isfinite(value))
        return false;
    std::string unit = text.substr(at);
    for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // For example, "1.5GiB" gives 1.5 and unit "GIB", which is stripped to "G", so the result is
    // 1.5 x 2^30 = 1610612736 bytes. A lone "b" strips to empty and means plain bytes.
    if (unit.size() >= 2 && unit.substr(unit.size() - 2) == "IB")
        unit.resize(unit.size() - 2);
    else if (!unit.empty() && unit.back() == 'B')
        unit.pop_back();
    double scale = 1.0;
    if (unit == "K")
        scale = 1024.0;
    else if (unit == "M")
        scale = 1024.0 * 1024.0;
    else if (unit == "G")
        scale = 1024.0 * 1024.0 * 1024.0;
    else if (unit == "T")
        scale = 1024.0 * 1024.0 * 1024.0 * 1024.0;
    else if (!unit.empty())
        return false;
    const double total = value * scale;
    // The negated test also refuses NaN, as well as "0" and "0.5". The upper bound keeps the cast
    // below the int64 maximum of about 9.22e18.
    if (!(total >= 1.0) || total > 9.0e18) return false;
    bytes = static_cast<std::int64_t>(total);
    return true;
}

std::int64_t availableMemory() {
    if (std::FILE* file = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        long long kilobytes = -1;
        while (std::fgets(line, sizeof line, file) != nullptr) {
            // Only the first MemAvailable line is used. Without one, kilobytes stays -1 and the
            // physical total below is reported instead.
            if (std::sscanf(line, "MemAvailable: %lld kB", &kilobytes) == 1) break;
        }
        std::fclose(file);
        if (kilobytes >= 0) return static_cast<std::int64_t>(kilobytes) * 1024;
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) return static_cast<std::int64_t>(pages) * pageSize;
    return 0;
}

std::string memoryText(std::int64_t bytes) {
    const double b = static_cast<double>(bytes);
    // Below 1 GiB the text is in MB with one decimal, and below 1 MiB in whole kB; for example,
    // 1572864 bytes becomes MB at 1.5.
    if (b >= 1024.0 * 1024.0 * 1024.0)
        return decimalsText(b / (1024.0 * 1024.0 * 1024.0), 1) + " GB";
    if (b >= 1024.0 * 1024.0) return decimalsText(b / (1024.0 * 1024.0), 1) + " MB";
    return decimalsText(b / 1024.0, 0) + " kB";
}

}  // namespace kestro
