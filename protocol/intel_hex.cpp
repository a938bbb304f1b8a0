/*
 * Converts memory images to Intel HEX records and back, and renders records as text. On the way
 * out, the `HexFile` constructor hands each byte with its address to a `RecordBuilder`, which
 * collects neighbouring bytes in a pending record and writes it once it is full, a gap follows or
 * the base has to move. `finish` must come last, since it flushes the pending record before the
 * end record. On the way back, `toMemoryImage` applies the base records to the data records, sorts
 * the bytes by address and joins them into runs.
 */
#include "protocol/intel_hex.h"

#include <numeric>
#include <stdexcept>

#include "protocol/hex_text.h"

namespace fileFormat::intelHex {
namespace {

constexpr std::uint32_t maxOffset = 0xFFFF;
constexpr std::uint32_t maxSegmentedAddress = 0xFFFFF;
constexpr std::uint32_t maxLinearAddress = 0xFFFFFFFF;
constexpr std::uint32_t maxBytesPerRecord = 255;
constexpr std::uint32_t segmentShift = 4;
constexpr std::uint32_t linearShift = 16;

/// The mark, the digits of count, address, type and checksum, and the line end.
constexpr std::size_t framingCharacters = 13;

/// Packs bytes into data records, with an address record wherever the offset runs out.
class RecordBuilder {
public:
    explicit RecordBuilder(HexFile& file) : file_(file) {}

    void add(std::uint64_t address, std::uint8_t byte) {
        // Runs of an image can overlap, so a later run may also start below the current base.
        const bool reachable = address >= base_ && address - base_ <= maxOffset;
        if (!reachable || pending_.byteCount == file_.bytesPerRecord ||
            address != base_ + pending_.address + pending_.byteCount) {
            // The pending record's offset counts from the old base, so it has to be written before
            // `moveBase` appends a new address record.
            closePending();
            if (!reachable) moveBase(address);
            pending_.address = static_cast<std::uint16_t>(address - base_);
        }
        pending_.data[pending_.byteCount++] = byte;
    }

    void finish() {
        closePending();
        append({.type = Record::endOfFile});
    }

private:
    void append(Record record) {
        record.checksum = record.expectedChecksum();
        file_.records.push_back(record);
    }

    void closePending() {
        // Nothing is written for an empty record, as before the first byte or when `finish`
        // follows an empty image.
        if (pending_.byteCount != 0) append(pending_);
        pending_ = {};
    }

    void moveBase(std::uint64_t address) {
        switch (file_.variant) {
            case Variant::I08HEX:
                throw std::overflow_error(
                    "IntelHex variant I08HEX don't support addresses > 0xFFFF -> max allowed size = 64KiB");
            case Variant::I16HEX:
                if (address > maxSegmentedAddress) {
                    throw std::overflow_error(
                        "IntelHex variant I16HEX don't support addresses > 0xFFFFF -> max allowed size = "
                        "1MiB");
                }
                return appendBase(Record::extendedSegmentAddress, address, segmentShift);
            case Variant::I32HEX:
                if (address > maxLinearAddress) throw std::overflow_error("IntelHex image ends beyond 4GiB");
                return appendBase(Record::extendedLinearAddress, address, linearShift);
        }
        // Reached only by a value outside the enumeration, since each named case returns or
        // throws.
        throw std::invalid_argument("Unknown IntelHex variant");
    }

    // The bits lost in the shift stay in the data record's offset. For address 0x12345, a segment
    // record holds 0x1234 and leaves offset 5, while a linear record holds 0x0001 and leaves
    // offset 0x2345.
    void appendBase(Record::Type type, std::uint64_t address, std::uint32_t shift) {
        const std::uint64_t upper = address >> shift;
        base_ = upper << shift;
        append({.byteCount = 2,
                .type = type,
                .data = {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)}});
    }

    HexFile& file_;
    std::uint64_t base_ = 0;
    Record pending_;
};

// The two bytes stand high byte first: 0x12 0x34 become 0x12340 for a segment and 0x12340000 for a
// linear base.
std::uint32_t baseOf(const Record& record, std::uint32_t shift) {
    if (record.byteCount != 2) throw InvalidData();
    return (std::uint32_t{record.data[0]} << 8 | record.data[1]) << shift;
}

MemoryImage joinSegments(const std::map<std::uint32_t, std::uint8_t>& bytes) {
    MemoryImage image;
    std::vector<std::uint8_t>* segment = nullptr;
    std::uint32_t next = 0;
    for (const auto& [address, byte] : bytes) {
        // The null test is needed because a first byte at address 0 would equal the initial
        // `next`. Bytes at 0x10, 0x11 and 0x20 give a run of two at 0x10 and a run of one at 0x20.
        // The pointer stays valid because inserting into a map does not move its elements.
        if (segment == nullptr || address != next) segment = &image[address];
        segment->push_back(byte);
        next = address + 1;
    }
    return image;
}

}  // namespace

// The negated sum makes all bytes of a record, checksum included, add up to 0 modulo 256. The
// address counts as two separate bytes. An end record sums to 1, so its checksum is 0xFF.
std::uint8_t Record::expectedChecksum() const {
    const int head = byteCount + (address >> 8) + (address & 0xFF) + type;
    return static_cast<std::uint8_t>(-std::accumulate(data.begin(), data.begin() + byteCount, head));
}

std::string Record::toText() const {
    using rivo::hexDigits;
    // The end record comes out as ":00000001FF" and the line end.
    std::string text = ':' + hexDigits(byteCount, 2) + hexDigits(address, 4) + hexDigits(type, 2);
    for (std::size_t index = 0; index < byteCount; ++index) text += hexDigits(data[index], 2);
    return text + hexDigits(checksum, 2) + "\r\n";
}

HexFile::HexFile(const MemoryImage& image, Variant variant, std::uint32_t bytesPerRecord)
    : variant(variant), bytesPerRecord(bytesPerRecord) {
    // The record's count is a single byte, hence the limit of 255; with 0 the builder could never
    // fill a record.
    if (bytesPerRecord == 0 || bytesPerRecord > maxBytesPerRecord) {
        throw std::invalid_argument("IntelHex records hold 1 to 255 bytes");
    }
    // The builder reads `variant` and `bytesPerRecord` from this object, so both must be set by
    // now.
    RecordBuilder builder{*this};
    for (const auto& [start, bytes] : image) {
        // With 64 bits, a run that passes 0xFFFFFFFF does not wrap to 0, and `moveBase` can reject
        // it.
        std::uint64_t address = start;
        for (const std::uint8_t byte : bytes) builder.add(address++, byte);
    }
    builder.finish();
}

MemoryImage HexFile::toMemoryImage() const {
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::uint32_t linearBase = 0;
    std::uint32_t segmentBase = 0;
    for (const Record& record : records) {
        // A base holds for all data records after it until another of its type replaces it.
        if (record.type == Record::extendedSegmentAddress) segmentBase = baseOf(record, segmentShift);
        if (record.type == Record::extendedLinearAddress) linearBase = baseOf(record, linearShift);
        if (record.type != Record::dataBytes) continue;
        // Addresses count modulo 2^32.
        const std::uint32_t start = linearBase + segmentBase + record.address;
        for (std::uint32_t index = 0; index < record.byteCount; ++index) {
            // The hint makes insertion cheap for records in ascending order; other orders work
            // too.
            bytes.insert_or_assign(bytes.end(), start + index, record.data[index]);
        }
    }
    return joinSegments(bytes);
}

std::string HexFile::toText() const {
    std::string text;
    text.reserve(textSize());
    for (const Record& record : records) text += record.toText();
    return text;
}

std::size_t HexFile::textSize() const {
    std::size_t size = 0;
    // Must agree with `Record::toText`: a record of 16 bytes takes 13 + 32 = 45 characters.
    for (const Record& record : records) size += framingCharacters + 2 * std::size_t{record.byteCount};
    return size;
}

// Counts by the raw type value, so unknown types appear as well, while a type that does not occur
// has no entry.
std::map<std::uint8_t, std::uint32_t> HexFile::recordTypeCounts() const {
    std::map<std::uint8_t, std::uint32_t> counts;
    for (const Record& record : records) ++counts[record.type];
    return counts;
}

}  // namespace fileFormat::intelHex
