/*
 * Builds the register pairs that request single-cycle data and decodes the frames that come back.
 * PackageLayout cuts received packages into frames, and StreamedFrame reads counter, status and
 * data words in place, so the received buffer must outlive the frame.
 */
#include "src/usb/frame_package.h"

#include "src/BISS/channel_format.h"

namespace legacy {
namespace {

constexpr std::size_t maxPackageSize = 512;
constexpr std::size_t frameOverhead = 16;
constexpr std::size_t counterOffset = 4;
constexpr std::size_t counterSize = 4;
constexpr std::size_t statusOffset = 9;
constexpr std::size_t dataOffset = 13;

/// Every data byte travels with its address.
constexpr std::size_t pairSize = 2;

}  // namespace

std::vector<RegisterPair> scdRequest(std::uint8_t instruction, std::span<const std::uint32_t> sizes) {
    std::vector<RegisterPair> pairs{{reg::instruction, instruction}};
    for (std::uint32_t channel = 0; channel < sizes.size(); ++channel) {
        for (std::uint32_t byte = 0; byte < sizes[channel]; ++byte) {
            pairs.push_back({static_cast<std::uint8_t>(channel * bytesPerBlock + byte), 0});
        }
    }
    return pairs;
}

std::uint32_t StreamedFrame::counter() const {
    std::uint32_t counter = 0;
    // The first byte is the most significant: 0, 0, 1, 2 gives 258.
    for (const std::uint8_t byte : bytes_.subspan(counterOffset, counterSize)) counter = counter << 8 | byte;
    return counter;
}

std::uint8_t StreamedFrame::status() const {
    return bytes_[statusOffset];
}

// The ninth byte of a 64-bit channel belongs to the next block and is left out.
Value64 StreamedFrame::word(std::size_t first, std::size_t size) const {
    std::array<std::uint8_t, bytesPerBlock> block{};
    for (std::size_t byte = 0; byte < std::min(size, block.size()); ++byte) {
        // Skips the address of each pair: data byte 3 is taken from offset 19.
        block[byte] = bytes_[dataOffset + pairSize * (first + byte)];
    }
    return wordOf(block);
}

PackageLayout::PackageLayout(std::size_t dataBytes) : frameSize_(pairSize * dataBytes + frameOverhead) {}

std::size_t PackageLayout::framesPerPackage() const {
    // Only whole frames count: 10 data bytes make 36 bytes per frame, so 14 frames and a package
    // of 504 bytes.
    return maxPackageSize / frameSize_;
}

}  // namespace legacy
