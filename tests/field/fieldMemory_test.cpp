// The memory estimate of a strewn field and the sizes --max-memory takes.
#include "field/engine/fieldMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kestro {
namespace {

// Each row pairs a size text with its byte count, read in powers of 1024, so "1.5G" is 1.5 × 2^30
// = 3 × 2^29 bytes.
TEST(FieldMemory, SizesReadAsPowersOf1024AndNonsenseIsRefused) {
    const struct {
        const char* text;
        // Zero doubles as the refusal marker, which works because "0" itself is refused.
        std::int64_t bytes;  // 0: refused
    } cases[] = {
        {"1048576", 1048576},
        {"512M", 512ll << 20},
        {"2G", 2ll << 30},
        {"2g", 2ll << 30},
        {"1.5G", 3ll << 29},
        {"800k", 800ll << 10},
        {"2GB", 2ll << 30},
        {"2GiB", 2ll << 30},
        {"1T", 1ll << 40},
        {"0", 0},
        {"0.1", 0},
        {"", 0},
        {"G", 0},
        {"-1G", 0},
        {"2X", 0},
        {"1e3M", 0},
        {"1..5G", 0},
        {"nan", 0},
        {"99999999999999999999G", 0},
        {" 2G", 0},
        {"2G ", 0},
    };
    for (const auto& c : cases) {
        // The -1 start shows up if a successful parse forgot to write the result.
        std::int64_t bytes = -1;
        EXPECT_EQ(parseMemorySize(c.text, bytes), c.bytes != 0) << c.text;
        // On refusal the output value is not checked.
        if (c.bytes != 0) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
}

TEST(FieldMemory, EstimateGrowsBySamplesAndTheLargestFieldFitsThisMachine) {
    const MemoryEstimate none = estimateMemory(0, false);
    const MemoryEstimate million = estimateMemory(1000000, false);
    EXPECT_EQ(none.bytes, fixedBytes);
    // Subtracting the empty estimate cancels the fixed bytes and leaves one million times the
    // per-sample cost.
    EXPECT_EQ(million.bytes - none.bytes, 1000000 * (keptBytesPerSample + outputBytesPerSample));
    EXPECT_EQ(keptBytesPerSample, 64);
    // A sharded estimate reports shardBytesPerSample as its per-sample figure.
    EXPECT_EQ(estimateMemory(10, true).bytesPerSample, shardBytesPerSample);
    // The largest field accepted stays under the 23 GB of the machine the README names.
    EXPECT_LT(estimateMemory(maximumFalls, false).bytes, 23ll << 30);
    EXPECT_EQ(memoryText(estimateMemory(maximumFalls, false).bytes), "6.2 GB");
    // Here 1536 × 2^20 bytes prints as 1.5 GB, and 900 × 2^10 below prints as 900 kB.
    EXPECT_EQ(memoryText(1536ll << 20), "1.5 GB");
    EXPECT_EQ(memoryText(900 << 10), "900 kB");
}

TEST(FieldMemory, AvailableMemoryIsKnownOnLinux) {
    EXPECT_GT(availableMemory(), 0);
}

}  // namespace
}  // namespace kestro
