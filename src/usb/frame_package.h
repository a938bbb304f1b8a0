#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "device/value64.h"
#include "src/usb/adapter_package.h"

// The packages in which the KV2U and KV3U adapters stream single-cycle data.
namespace legacy {

inline constexpr std::chrono::milliseconds packageTimeout{1000};

/// The bytes that are requested for a channel; a multiple of eight bits takes one more than it needs.
constexpr std::uint32_t bytesFor(std::uint32_t bits) {
    return bits / 8 + 1;
}

/// Writes the instruction and asks for the first `sizes[c]` bytes of each channel c.
std::vector<RegisterPair> scdRequest(std::uint8_t instruction, std::span<const std::uint32_t> sizes);

/// One frame within received packages.
class StreamedFrame {
public:
    explicit StreamedFrame(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t counter() const;
    std::uint8_t status() const;

    /// The word of `size` data bytes, from data byte `first` on.
    Value64 word(std::size_t first, std::size_t size) const;

private:
    std::span<const std::uint8_t> bytes_;
};

/// How frames of a given number of data bytes fill the packages.
class PackageLayout {
public:
    /// `dataBytes` must leave room for two frames in a package.
    explicit PackageLayout(std::size_t dataBytes);

    std::size_t framesPerPackage() const;
    std::size_t packageSize() const { return framesPerPackage() * frameSize_; }

    StreamedFrame frame(std::span<const std::uint8_t> packages, std::size_t index) const {
        return StreamedFrame{packages.subspan(index * frameSize_, frameSize_)};
    }

    /// The status that tells whether a stream has data; the very first frame precedes the first cycle.
    std::uint8_t leadingStatus(std::span<const std::uint8_t> package) const {
        return frame(package, 1).status();
    }

private:
    std::size_t frameSize_;
};

}  // namespace legacy
