#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rivo::BISS_Dll {

/// The Intel HEX text of bytes at the addresses from `start`.
std::string registerImageToHex(std::uint32_t start, std::vector<std::uint8_t> bytes);

/// Stores each byte of an Intel HEX text from address `start` on at `buffer[address]`. Gaps below the last
/// byte become 0; the rest of the buffer stays, and all of it when the text is malformed.
void registerImageFromHex(const std::string& text, std::uint32_t start, std::span<int> buffer);

}  // namespace rivo::BISS_Dll
