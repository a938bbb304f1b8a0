/*
 * Builds the byte frames that carry register reads and writes over SPI, and turns the replies back
 * into register values. A list of addresses is cut into runs of consecutive ones, and each run
 * becomes one frame, so values must lie in the same order as their addresses. A reply is paired
 * with its request by its place in the list and must have the request's full length, header
 * included.
 */
#include "master/kv1/spi_frames.h"

#include <algorithm>
#include <stdexcept>

#include "protocol/exceptions.h"

namespace biss::master::kv1 {
namespace {

constexpr std::size_t addressByte = 1;

struct Run {
    std::uint8_t start;
    std::uint32_t length;
};

// Keeps the given order and does not sort: {0x10, 0x11, 0x20} gives the runs {0x10, 2} and {0x20,
// 1}, while a repeated or descending address opens a new run.
std::vector<Run> splitIntoRuns(ByteView addresses) {
    if (addresses.empty()) throw std::out_of_range("no register address");
    std::vector<Run> runs;
    for (const std::uint8_t address : addresses) {
        // The sum has 32 bits, so after 0xFF the expected value is 256 and an address of 0x00
        // starts a new run instead of continuing the old one.
        if (runs.empty() || address != runs.back().start + runs.back().length) runs.push_back({address, 0});
        ++runs.back().length;
    }
    return runs;
}

// The bytes after the header are zero. A read frame keeps them, which makes it as long as the
// reply that replyData accepts.
Bytes emptyFrame(std::uint8_t opcode, std::uint8_t start, std::size_t count) {
    Bytes frame{opcode, start};
    frame.resize(frameHeaderLength + count);
    return frame;
}

// Takes a callable so that the frame is built only when there is a buffer and it is long enough; a
// mere length query allocates nothing.
template <typename BuildFrame>
std::uint32_t fill(std::uint8_t* buffer, std::uint32_t bufferSize, std::uint32_t count,
                   BuildFrame buildFrame) {
    if (buffer != nullptr) {
        // Compared in 64 bits, since a count near the 32-bit maximum would wrap around in the sum
        // and pass.
        if (bufferSize < std::uint64_t{count} + frameHeaderLength) {
            throw std::overflow_error("write data transfer buffer to small");
        }
        std::ranges::copy(buildFrame(), buffer);
    }
    return count + frameHeaderLength;
}

[[noreturn]] void throwUnexpectedLength() {
    throw usb::exception::CommunicationFailed("Unexpected response massage length");
}

}  // namespace

Bytes writeDataTransfer(std::uint8_t start, ByteView data) {
    Bytes frame = emptyFrame(writeOpcode, start, data.size());
    std::ranges::copy(data, frame.begin() + frameHeaderLength);
    return frame;
}

Bytes readDataTransfer(std::uint8_t start, std::uint32_t count) {
    return emptyFrame(readOpcode, start, count);
}

std::uint32_t fillWriteDataTransfer(std::uint8_t* buffer, std::uint32_t bufferSize, std::uint8_t start,
                                    const std::uint8_t* data, std::uint32_t length) {
    return fill(buffer, bufferSize, length, [=] { return writeDataTransfer(start, {data, length}); });
}

std::uint32_t fillReadDataTransfer(std::uint8_t* buffer, std::uint32_t bufferSize, std::uint8_t start,
                                   std::uint32_t count) {
    return fill(buffer, bufferSize, count, [=] { return readDataTransfer(start, count); });
}

// `values` must hold at least one byte per address; the pointer moves on by the length of each
// run.
Frames writeFrames(ByteView addresses, const std::uint8_t* values) {
    Frames frames;
    for (const auto [start, length] : splitIntoRuns(addresses)) {
        frames.push_back(writeDataTransfer(start, {values, length}));
        values += length;
    }
    return frames;
}

Frames writeFrames(const chip::RegisterMap& image) {
    Bytes addresses;
    Bytes values;
    for (const auto [address, value] : image) {
        addresses.push_back(address);
        values.push_back(value);
    }
    return writeFrames(addresses, values.data());
}

Frames readFrames(ByteView addresses) {
    Frames frames;
    for (const auto [start, length] : splitIntoRuns(addresses)) {
        frames.push_back(readDataTransfer(start, length));
    }
    return frames;
}

// std::unique drops only equal neighbours, so the sort must come first. {5, 3, 4, 3} becomes {3,
// 4, 5}, which is then a single run.
Bytes sortedWithoutRepeats(Bytes addresses) {
    std::ranges::sort(addresses);
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}

// The view points into `reply`, which must outlive it.
ByteView replyData(const Bytes& frame, const Bytes& reply) {
    if (reply.size() != frame.size()) throwUnexpectedLength();
    return ByteView(reply).subspan(frameHeaderLength);
}

chip::RegisterMap imageFromReplies(const Frames& frames, const Frames& replies) {
    if (replies.size() != frames.size()) throwUnexpectedLength();
    chip::RegisterMap image;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The start address comes from the request, because the header of the reply is skipped
        // unread.
        std::uint8_t address = frames[i][addressByte];
        for (const std::uint8_t value : replyData(frames[i], replies[i])) {
            image.writeRegister(address++, value);
        }
    }
    return image;
}

void append(Frames& frames, const Frames& more) {
    frames.insert(frames.end(), more.begin(), more.end());
}

}  // namespace biss::master::kv1
