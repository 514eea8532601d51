// Fuzz target: kestro-wind's text readers (Wyoming, IGRA 2, named-column tables) with format
// recognition, the assembly of the profile, the tnn fit and the writer, on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "windTextCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string fault = kestro::fuzz::checkWindTextInput(bytes);
    if (!fault.empty()) {
        std::fprintf(stderr, "kestro fuzz: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
