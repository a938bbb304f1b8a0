#include "connection/files/register_image_file.h"

#include <algorithm>
#include <sstream>

#include "protocol/intel_hex.h"

namespace rivo::BISS_Dll {

namespace hex = fileFormat::intelHex;

std::string registerImageToHex(std::uint32_t start, std::vector<std::uint8_t> bytes) {
    constexpr std::uint32_t bytesPerRecord = 16;
    hex::MemoryImage image;
    image.emplace(start, std::move(bytes));
    return hex::HexFile{image, hex::Variant::I32HEX, bytesPerRecord}.toText();
}

void registerImageFromHex(const std::string& text, std::uint32_t start, std::span<int> buffer) {
    std::istringstream stream{text};
    hex::HexFile file;
    stream >> file;

    std::size_t next = start;
    for (const auto& [first, bytes] : file.toMemoryImage()) {
        const auto end = std::min<std::uint64_t>(std::uint64_t{first} + bytes.size(), buffer.size());
        for (; next < end; ++next) buffer[next] = next < first ? 0 : bytes[next - first];
    }
}

}  // namespace rivo::BISS_Dll
