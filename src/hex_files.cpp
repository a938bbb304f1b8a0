#include <algorithm>
#include <charconv>
#include <fstream>
#include <numeric>
#include <optional>
#include <string_view>
#include <vector>

#include "src/BISS/text.h"
#include "src/BISS/text_file.h"
#include "src/legacy_slave_image.h"

namespace legacy {
namespace {

using Bytes = std::vector<std::uint8_t>;

/// What a file says about each address.
using Memory = std::vector<std::optional<std::uint8_t>>;

constexpr std::size_t memorySize = 40000;
constexpr std::size_t slotSize = 16;
constexpr std::size_t maxLineLength = 255;
constexpr std::string_view endRecord = ":00000001FF";

// A record's bytes: count, address (two), type, data, checksum.
constexpr std::size_t recordTypeByte = 3;
constexpr std::size_t recordHeadSize = 4;
constexpr std::uint8_t dataRecordType = 0;

enum class FileState { sound, missing, malformed, tooLarge };

struct Record {
    std::size_t address = 0;
    Bytes data;
};

std::uint8_t sumOf(const Bytes& bytes) {
    return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0U));
}

/// Empty at the end of the file and for a line that is too long.
std::string readLine(std::istream& file) {
    std::array<char, maxLineLength + 2> buffer{};
    if (!file.getline(buffer.data(), buffer.size())) return {};
    std::string line{buffer.data()};
    if (line.ends_with('\r')) line.pop_back();
    return line.size() <= maxLineLength ? line : std::string{};
}

/// The bytes that the digit pairs stand for, up to the first pair that is none.
Bytes decode(std::string_view digits) {
    Bytes bytes;
    for (; digits.size() >= 2; digits.remove_prefix(2)) {
        std::uint8_t byte = 0;
        if (std::from_chars(digits.data(), digits.data() + 2, byte, 16).ptr != digits.data() + 2) break;
        bytes.push_back(byte);
    }
    return bytes;
}

std::optional<Record> parseDataRecord(std::string_view line) {
    if (!line.starts_with(':')) return {};
    Bytes bytes = decode(line.substr(1));
    if (bytes.empty()) return {};

    const std::size_t size = recordHeadSize + bytes.front() + 1;
    if (bytes.size() < size || bytes[recordTypeByte] != dataRecordType) return {};
    bytes.resize(size);
    if (sumOf(bytes) != 0) return {};
    return Record{std::size_t{bytes[1]} << 8 | bytes[2],
                  Bytes(bytes.begin() + recordHeadSize, bytes.end() - 1)};
}

// Each record takes one slot of 16 addresses. One that lies before its slot is skipped, and nothing that a
// longer record put into a later slot counts unless a record of that slot begins there.
FileState readMemory(const std::string& fileName, Memory& memory) {
    std::ifstream file{fileName, std::ios::binary};
    if (!file) return FileState::missing;

    memory.assign(memorySize, std::nullopt);
    std::size_t slot = 0;
    std::string line = readLine(file);
    do {
        const auto record = parseDataRecord(line);
        if (!record) return FileState::malformed;
        if (record->address + record->data.size() > memorySize) return FileState::tooLarge;
        if (const std::size_t expected = slot * slotSize; record->address >= expected) {
            const auto position = memory.begin() + static_cast<std::ptrdiff_t>(record->address);
            std::fill(memory.begin() + static_cast<std::ptrdiff_t>(expected), position, std::nullopt);
            std::ranges::copy(record->data, position);
            slot = record->address / slotSize;
        }
        ++slot;
        line = readLine(file);
    } while (!line.ends_with(endRecord));
    return FileState::sound;
}

/// Copies the bytes from `start` on up to the first gap, and gives their number.
std::uint32_t copyUpToGap(const Memory& memory, std::size_t start, std::span<std::uint32_t> data) {
    std::uint32_t count = 0;
    for (std::size_t address = start; count < data.size() && address < memory.size(); ++address) {
        const auto byte = memory[address];
        if (!byte) break;
        data[count++] = *byte;
    }
    return count;
}

std::string formatDataRecord(std::size_t address, std::span<const std::uint32_t> data) {
    Bytes bytes{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                static_cast<std::uint8_t>(address), dataRecordType};
    for (const auto word : data) bytes.push_back(static_cast<std::uint8_t>(word));
    bytes.push_back(static_cast<std::uint8_t>(-sumOf(bytes)));

    std::string line{':'};
    for (const auto byte : bytes) line += hexDigits(byte);
    return line;
}

Result writeMemory(const std::string& fileName, std::span<const std::uint32_t> memory) {
    const std::string lineEnd = "\r\n";
    std::string text;
    for (std::size_t address = 0; address < memory.size(); address += slotSize) {
        const auto data = memory.subspan(address, std::min(slotSize, memory.size() - address));
        text += formatDataRecord(address, data) + lineEnd;
    }
    text += std::string{endRecord} + lineEnd;
    return writeTextFile(fileName, text) ? Result::Ok : Result::FileAccessDenied;
}

}  // namespace

Result LegacySlaveImage::WriteHexFile(const std::string& fileName, std::uint32_t start,
                                      std::span<const std::uint32_t> data) {
    if (start > memorySize || data.size() > memorySize - start) return Result::FileAccessDenied;

    Memory old;
    const auto state = readMemory(fileName, old);
    if (state == FileState::tooLarge) return Result::FileAccessDenied;

    std::vector<std::uint32_t> memory(memorySize, erasedByte);
    const std::uint32_t oldSize = state == FileState::sound ? copyUpToGap(old, 0, memory) : 0;
    memory.resize(std::max<std::size_t>(oldSize, start + data.size()));
    std::ranges::copy(data, memory.begin() + static_cast<std::ptrdiff_t>(start));
    return writeMemory(fileName, memory);
}

Result LegacySlaveImage::ReadHexFile(const std::string& fileName, std::uint32_t start, std::uint32_t& count,
                                     std::span<std::uint32_t> data, bool overlay) {
    const std::size_t wanted = overlay ? data.size() : count;
    count = 0;
    Memory memory;
    const auto state = readMemory(fileName, memory);
    if (state == FileState::missing) return Result::FileNotFound;
    if (state != FileState::sound) return Result::InvalidFile;

    count = copyUpToGap(memory, overlay ? 0 : start, data.first(std::min(wanted, data.size())));
    return overlay || count == wanted ? Result::Ok : Result::InvalidFile;
}

Result LegacySlaveImage::SaveImage(const std::string& fileName) const {
    return WriteHexFile(fileName, 0, image_);
}

Result LegacySlaveImage::LoadImage(const std::string& fileName) {
    std::vector<std::uint32_t> bytes(imageSize);
    std::uint32_t count = imageSize;
    if (auto result = ReadHexFile(fileName, 0, count, bytes, false); failed(result)) return result;
    for (std::uint32_t index = 0; index < imageSize; ++index) SetImageByte(index, bytes[index]);
    return Result::Ok;
}

}  // namespace legacy
