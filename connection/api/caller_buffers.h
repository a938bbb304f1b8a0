#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Moving values between the caller's plain pointers and the containers of the handle.

namespace rivo::BISS_Dll {

/// A pointer that the caller has to supply.
template <typename Value>
Value* required(Value* pointer) {
    if (!pointer) throw std::logic_error("null pointer argument");
    return pointer;
}

/// An array of the caller, which may be null only when it is empty.
template <typename Value>
std::span<Value> callerArray(Value* first, std::size_t count) {
    return {count == 0 ? first : required(first), count};
}

/// Stores an output that the caller may do without.
template <typename Output, typename Value>
void storeIfWanted(Output* output, Value value) {
    if (output) *output = value;
}

/// Copies a text and its terminator, cut to `bufferSize` bytes, unless the caller does without it (null).
/// False when the text had to be cut; a buffer of 0 bytes gets nothing.
inline bool copyTextIfWanted(const std::string& text, char* buffer, std::size_t bufferSize) {
    if (!buffer) return true;
    if (bufferSize == 0) return false;
    buffer[text.copy(buffer, bufferSize - 1)] = '\0';
    return text.size() < bufferSize;
}

/// Registers travel as the low bytes of integers.
inline std::vector<std::uint8_t> lowBytes(const int* values, std::uint32_t count) {
    const auto array = callerArray(values, count);
    return {array.begin(), array.end()};
}

inline void storeLowHalves(std::span<const std::uint64_t> words, std::uint32_t* low) {
    const auto array = callerArray(low, words.size());
    for (std::size_t i = 0; i < words.size(); ++i) array[i] = static_cast<std::uint32_t>(words[i]);
}

inline void storeHalves(std::span<const std::uint64_t> words, std::uint32_t* high, std::uint32_t* low) {
    const auto array = callerArray(high, words.size());
    storeLowHalves(words, low);
    for (std::size_t i = 0; i < words.size(); ++i) array[i] = static_cast<std::uint32_t>(words[i] >> 32);
}

}  // namespace rivo::BISS_Dll
