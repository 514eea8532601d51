// Fuzz target: kestro-check's reading and checks, from scenario, "Kestro.ini" and wind profile
// bytes (the three parts of the input, in that order, separated by a line "#####").
#include <cstddef>
#include <cstdint>

#include "checkHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    return kestro::fuzz::reportFault(
        kestro::fuzz::checkCheckInput(bytes, kestro::fuzz::scratchFolder()));
}
