#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace fileFormat::intelHex {

/// The text is not Intel HEX; thrown by itself for start address records.
struct ParsingError : std::exception {};
struct NoRecordMarkFound : ParsingError {};
struct InvalidHexChar : ParsingError {};
struct BadLineEnd : ParsingError {};

/// The records do not describe a valid image.
struct IntelHexError : std::exception {};
struct InvalidChecksum : IntelHexError {};
struct InvalidData : IntelHexError {};

/// Runs of consecutive bytes by their start address.
using MemoryImage = std::map<std::uint32_t, std::vector<std::uint8_t>>;

/// How addresses above 0xFFFF are written: not at all, with segment records, or with linear ones.
enum class Variant : std::uint32_t { I08HEX = 0, I16HEX = 1, I32HEX = 2 };

/// One line of an Intel HEX file.
struct Record {
    enum Type : std::uint8_t {
        dataBytes = 0,
        endOfFile = 1,
        extendedSegmentAddress = 2,
        startSegmentAddress = 3,
        extendedLinearAddress = 4,
        startLinearAddress = 5,
    };

    std::uint8_t byteCount = 0;
    std::uint16_t address = 0;
    std::uint8_t type = dataBytes;
    std::array<std::uint8_t, 256> data{};
    std::uint8_t checksum = 0;

    /// The checksum that the other fields call for.
    std::uint8_t expectedChecksum() const;

    /// Ends in CR LF.
    std::string toText() const;
};

/// An Intel HEX file as its records.
struct HexFile {
    Variant variant = Variant::I32HEX;
    std::uint32_t bytesPerRecord = 16;
    std::vector<Record> records;

    HexFile() = default;

    /// Fails with `std::overflow_error` when the variant cannot reach an address, and with
    /// `std::invalid_argument` unless `bytesPerRecord` is 1 to 255.
    HexFile(const MemoryImage& image, Variant variant, std::uint32_t bytesPerRecord);

    /// Of two bytes for one address the later holds. Fails with `InvalidData`.
    MemoryImage toMemoryImage() const;

    std::string toText() const;
    std::size_t textSize() const;
    std::map<std::uint8_t, std::uint32_t> recordTypeCounts() const;
};

/// Reads up to the end-of-file record or the end of the stream; a stream that ends inside a record fails.
/// Fails with a `ParsingError` or `InvalidChecksum`, and then leaves `file` unchanged.
std::istream& operator>>(std::istream& stream, HexFile& file);

}  // namespace fileFormat::intelHex
