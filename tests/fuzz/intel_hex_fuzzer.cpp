// The three Intel HEX readers. What one of them accepts, its writer must be able to store and give back.

#include <algorithm>
#include <charconv>
#include <sstream>
#include <vector>

#include "connection/files/register_image_file.h"
#include "device/hex_file.h"
#include "protocol/intel_hex.h"
#include "src/legacy_slave_image.h"
#include "tests/fuzz/support/fuzzer.h"

namespace {

namespace hex = fileFormat::intelHex;
using fuzz::require;

/// Gives each line the checksum that its other digits call for; a changed record would not pass otherwise.
std::string withChecksumsMended(std::string_view text) {
    // The line is appended in the loop's increment, which `continue` also reaches, so lines too
    // short to mend are kept. Each line ends in a newline afterwards, even if the last had none.
    std::istringstream lines{std::string{text}};
    std::string mended;
    for (std::string line; std::getline(lines, line); mended += line + '\n') {
        const std::size_t end = line.size() - (line.ends_with('\r') ? 1 : 0);
        if (end < 3) continue;
        unsigned sum = 0;
        // Adds up the digit pairs between the first character and the last two, which are the
        // checksum. For ":00000001FF" the bytes 00, 00, 00 and 01 leave `sum` at -1 modulo 2^32,
        // whose low byte gives "FF" again.
        for (std::size_t column = 1; column + 4 <= end; column += 2) {
            unsigned byte = 0;
            // A pair that does not start with a hex digit leaves `byte` at 0, so it adds nothing
            // and stays in the line for the readers to judge.
            std::from_chars(&line[column], &line[column + 2], byte, 16);
            sum -= byte;
        }
        constexpr std::string_view digits = "0123456789ABCDEF";
        line.replace(end - 2, 2, {digits[sum >> 4 & 0xF], digits[sum & 0xF]});
    }
    return mended;
}

hex::MemoryImage imageOf(const std::string& text) {
    std::istringstream stream{text};
    hex::HexFile file;
    stream >> file;
    return file.toMemoryImage();
}

void tryProtocolReader(const std::string& text) {
    // No byte has the value -1, so a single stored byte is enough to show that a refused text
    // reached the buffer.
    const std::vector<int> untouched(128, -1);
    std::vector<int> buffer = untouched;
    const auto requireUntouched = [&] { require(buffer == untouched, "a malformed text changes nothing"); };
    try {
        rivo::BISS_Dll::registerImageFromHex(text, 3, buffer);
    } catch (const hex::ParsingError&) {
        return requireUntouched();
    } catch (const hex::IntelHexError&) {
        return requireUntouched();
    }
    // Outside the `try` on purpose: once the text has been accepted, an exception from parsing it
    // again ends the run as a finding.
    const auto image = imageOf(text);
    require(imageOf(hex::HexFile{image, hex::Variant::I32HEX, 16}.toText()) == image, "an image reads back");
}

void tryDeviceReader(const std::string& path) {
    std::vector<int> bytes(tpz::hexAddressCount);
    int count = 0;
    if (tpz::readHex(path.c_str(), 0, &count, bytes.data(), true) != TPZ_OK) return;
    // Cut to the bytes read, so that the comparison below covers these and no unused rest.
    bytes.resize(count);

    // A file of its own, because `tryHaldrikReader` still needs the input unchanged.
    const std::string copy = fuzz::scratch().path("copy.hex");
    std::vector<int> again(count);
    tpz::writeHex(copy.c_str(), 0, &count, bytes.data(), true);
    require(tpz::readHex(copy.c_str(), 0, &count, again.data(), false) == TPZ_OK && again == bytes,
            "the device layer's bytes read back");
}

void tryHaldrikReader(const std::string& path) {
    using Store = legacy::LegacySlaveImage;
    std::vector<std::uint32_t> bytes(Store::imageSize);
    std::uint32_t count = 0;
    if (failed(Store::ReadHexFile(path, 0, count, bytes, true))) return;
    bytes.resize(count);

    // Adds one byte behind those read and writes only that one, at address `count`. After 16
    // bytes, 0x5A goes to address 16, and reading must give all 17, so the writer has to keep what
    // the file held.
    bytes.push_back(0x5A);
    std::vector<std::uint32_t> again(bytes.size());
    Store::WriteHexFile(path, count, std::span{bytes}.last(1));
    require(!failed(Store::ReadHexFile(path, 0, count, again, true)) && again == bytes,
            "Haldrik keeps a file's bytes when it adds one");
}

}  // namespace

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Sizes divisible by four go in unmended, so wrong checksums are tried too.
    const std::string text =
        size % 4 == 0 ? std::string{fuzz::asText(data, size)} : withChecksumsMended(fuzz::asText(data, size));
    const std::string path = fuzz::scratch().write("input.hex", text);
    tryProtocolReader(text);
    tryDeviceReader(path);
    // Has to come last, since it writes to the input file that `tryDeviceReader` reads.
    tryHaldrikReader(path);
    return 0;
}
