#include "device/hex_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "device/value64.h"

namespace tpz {
namespace {

constexpr std::string_view endRecord = ":00000001FF";
constexpr std::string_view dataRecordType = "00";
constexpr std::size_t longestLine = 255;
constexpr int bytesPerRecord = 16;
constexpr int erasedByte = 0xFF;

// Where the fields of a record begin.
constexpr std::size_t countColumn = 1;
constexpr std::size_t addressColumn = 3;
constexpr std::size_t typeColumn = 7;
constexpr std::size_t dataColumn = 9;

constexpr int byteDigits = 2;
constexpr int addressDigits = 4;

using ByteImage = std::vector<std::optional<std::uint8_t>>;

int checksum(int address, std::span<const int> data) {
    unsigned sum = data.size() + (address >> 8) + address;
    for (const int byte : data) sum += byte;
    return static_cast<std::uint8_t>(-sum);
}

/// The count and the address end early at a character that is no hexadecimal digit.
int hexField(std::string_view line, std::size_t column, std::size_t digits) {
    const auto field = line.substr(column, digits);
    unsigned value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value, 16);
    return static_cast<int>(value);
}

/// A data byte or the checksum: two hexadecimal digits, in either case, and nothing else.
std::optional<int> hexByte(std::string_view line, std::size_t column) {
    const auto field = line.substr(column, byteDigits);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
    if (error != std::errc{} || end != field.data() + byteDigits) return std::nullopt;
    return static_cast<int>(value);
}

/// The next line without its end; empty at the end of the file and for a line that is too long.
std::string readLine(std::istream& file) {
    std::string line;
    for (char character = 0; file.get(character) && character != '\n';) {
        if (line.size() > longestLine) return {};
        line += character;
    }
    if (line.ends_with('\r')) line.pop_back();
    return line.size() <= longestLine ? line : std::string{};
}

bool isDataRecord(std::string_view line) {
    return line.size() >= endRecord.size() && line.front() == ':' &&
           line.substr(typeColumn).starts_with(dataRecordType);
}

bool storeRecord(std::string_view line, int address, ByteImage& image) {
    std::vector<int> data(hexField(line, countColumn, byteDigits));
    const std::size_t checksumColumn = dataColumn + byteDigits * data.size();
    if (line.size() < checksumColumn + byteDigits) return false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto byte = hexByte(line, dataColumn + byteDigits * i);
        if (!byte) return false;
        data[i] = *byte;
    }
    if (hexByte(line, checksumColumn) != checksum(address, data)) return false;

    if (data.empty()) return true;
    if (address + data.size() > image.size()) return false;
    std::copy(data.begin(), data.end(), image.begin() + address);
    return true;
}

std::optional<ByteImage> readImage(std::istream& file) {
    ByteImage image(hexAddressCount);
    // Each row of 16 addresses takes one record, in rising order; any other record is passed over.
    int nextRow = 0;
    for (auto line = readLine(file); !line.ends_with(endRecord); line = readLine(file)) {
        if (!isDataRecord(line)) return std::nullopt;
        const int address = hexField(line, addressColumn, addressDigits);
        if (address / bytesPerRecord < nextRow) continue;
        if (!storeRecord(line, address, image)) return std::nullopt;
        nextRow = address / bytesPerRecord + 1;
    }
    return image;
}

/// Returns how many bytes were there before the first gap.
int copyPresent(const ByteImage& image, int start, int limit, int* values) {
    int copied = 0;
    for (int address = start; copied < limit && address >= 0 && address < hexAddressCount; ++address) {
        const auto& byte = image[address];
        if (!byte) break;
        values[copied++] = *byte;
    }
    return copied;
}

/// Whether a file is missing or empty, so that replacing it loses nothing. It is looked at by the same narrow
/// name that opens it: a path object would convert the name by another code page on Windows.
bool holdsNothing(const char* file) {
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream{std::fopen(file, "rb"), &std::fclose};
    if (!stream) return errno == ENOENT;
    return std::fgetc(stream.get()) == EOF && std::feof(stream.get()) != 0;
}

/// Lays every byte that the file holds over `bytes`, and extends `total` to the last of them. A file that is
/// there but cannot be read fails, as replacing it would lose what it holds.
TpzResult mergeFile(const char* file, std::vector<int>& bytes, int& total) {
    std::ifstream input{file};
    const auto image = input ? readImage(input) : std::nullopt;
    if (!image) return holdsNothing(file) ? TPZ_OK : TPZ_FILE_NOT_WRITTEN;
    for (int address = 0; address < hexAddressCount; ++address) {
        const auto& byte = (*image)[address];
        if (!byte) continue;
        bytes[address] = *byte;
        total = std::max(total, address + 1);
    }
    return TPZ_OK;
}

std::string hexDigits(std::uint32_t value, int digits) {
    return Value64::formatWord(value, Value64::hexadecimal, digits);
}

void writeRecord(std::ostream& file, int address, std::span<const int> data) {
    file << ':' << hexDigits(data.size(), byteDigits) << hexDigits(address, addressDigits) << dataRecordType;
    for (const int byte : data) file << hexDigits(static_cast<std::uint8_t>(byte), byteDigits);
    file << hexDigits(checksum(address, data), byteDigits) << '\n';
}

}  // namespace

TpzResult readHex(const char* file, int start, int* count, int* values, bool readAll) {
    if (file == nullptr) return TPZ_FILE_NOT_FOUND;
    std::ifstream input{file};
    if (!input) return TPZ_FILE_NOT_FOUND;
    const auto image = readImage(input);
    if (!image) return TPZ_INVALID_FILE;

    if (readAll) {
        *count = copyPresent(*image, 0, hexAddressCount, values);
        return TPZ_OK;
    }
    const int wanted = *count;
    *count = copyPresent(*image, start, wanted, values);
    return *count == wanted ? TPZ_OK : TPZ_INVALID_FILE;
}

TpzResult writeHex(const char* file, int start, const int* count, const int* values, bool noMerge) {
    if (file == nullptr || start < 0 || *count > hexAddressCount - start) return TPZ_FILE_NOT_WRITTEN;

    std::vector<int> bytes(hexAddressCount, erasedByte);
    int total = start + *count;
    if (!noMerge) {
        if (auto result = mergeFile(file, bytes, total); failed(result)) return result;
    }
    std::copy_n(values, *count, bytes.begin() + start);

    std::ofstream output{file};
    for (int address = 0; address < total; address += bytesPerRecord) {
        writeRecord(output, address,
                    std::span{bytes}.subspan(address, std::min(bytesPerRecord, total - address)));
    }
    output << endRecord << '\n';
    output.close();
    return output ? TPZ_OK : TPZ_FILE_NOT_WRITTEN;
}

}  // namespace tpz
