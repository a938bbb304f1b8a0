#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/support/temp_dir.h"

/// libFuzzer calls this with each input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

/// A broken promise is a finding, like a crash.
inline void require(bool holds, std::string_view promise) {
    if (holds) return;
    std::fprintf(stderr, "Does not hold: %.*s\n", static_cast<int>(promise.size()), promise.data());
    std::abort();
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// Where inputs go whose readers take a file name.
inline const support::TempDir& scratch() {
    static const support::TempDir folder;
    return folder;
}

/// Picks one text in eight for the slow trial on a simulated adapter. An input gets the same answer each
/// time, and a blank more or less changes it.
inline bool getsSlowTrial(std::string_view text) {
    return text.size() % 8 == 0;
}

}  // namespace fuzz
