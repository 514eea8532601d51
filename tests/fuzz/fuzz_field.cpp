// Fuzz target: kestro-field's event reader and shard readers on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fieldFuzzCheck.h"
#include "fuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestro-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    return kestro::fuzz::reportFault(kestro::fuzz::checkFieldInput(bytes, folder));
}
