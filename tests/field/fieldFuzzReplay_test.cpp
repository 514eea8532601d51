// The field fuzz target's check on its seed corpus and on every input that once broke it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fieldFuzzCheck.h"
#include "support/testSupport.h"

namespace kestro {
namespace {

TEST(FuzzReplay, FieldEventAndShardReaders) {
    test::TempDir folder;
    std::vector<std::filesystem::path> inputs;
    for (const char* kind : {"corpus", "regressions"}) {
        const std::filesystem::path dir =
            std::filesystem::path(test::testDataDir()) / "fuzz" / kind / "fuzz_field";
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.is_regular_file()) inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.string());
        EXPECT_EQ(fuzz::checkFieldInput(test::readFile(input.string()), folder.path()), "");
    }
}

}  // namespace
}  // namespace kestro
