/*
 * Loads the built library, resolves its version check and turns each call into an outcome that
 * tests can compare as a whole. Because the prefilled buffer is part of the comparison, bytes
 * written behind the expected text make a test fail too.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "include/Haldrik.h"
#include "platform/shared_library.h"

namespace support {

/// The built library, loaded as a host loads it.
class HaldrikLibrary {
public:
    struct Outcome {
        std::int32_t result = 0;
        std::string buffer;  ///< Twice the size that the header asks for, filled with '#' before the call.

        bool operator==(const Outcome&) const = default;
        friend void PrintTo(const Outcome& outcome, std::ostream* out) {
            *out << outcome.result << ", " << testing::PrintToString(outcome.buffer);
        }
    };

    // Expects an untouched buffer along with the result.
    static Outcome failure(std::int32_t result) { return {result, std::string(bufferSize, '#')}; }

    static Outcome success(const std::string& text) {
        // The explicit zero is the terminator expected from the library; the '#' bytes behind it
        // must survive the call.
        Outcome outcome{0, text + '\0'};
        outcome.buffer.resize(bufferSize, '#');
        return outcome;
    }

    // Yields -1 if the symbol was not found, instead of calling through a null pointer.
    std::int32_t call(std::uint32_t type, char* text) const { return function_ ? function_(type, text) : -1; }

    Outcome check(std::uint32_t type) const {
        Outcome outcome = failure(0);
        outcome.result = call(type, outcome.buffer.data());
        return outcome;
    }

private:
    using Function = decltype(&CheckDriverVersion);
    static constexpr std::size_t bufferSize = 2 * HALDRIK_VERSION_TEXT_SIZE;

    platform::SharedLibrary library_ = platform::SharedLibrary::load(HALDRIK_LIBRARY);
    // Must stay below library_, because members are initialized in the order of their declaration.
    Function function_ = library_.function<Function>("CheckDriverVersion");
};

}  // namespace support
