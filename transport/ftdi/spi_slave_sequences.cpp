#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

#include "protocol/exceptions.h"
#include "transport/ftdi/spi_slave.h"

namespace usb {
namespace {

constexpr std::uint32_t noTimeout = 0;

/// The whole clock periods in `periods`; none when `Count` cannot hold them.
template <typename Count>
std::uint32_t wholePeriods(double periods) {
    // Most pauses are a whole number of periods. Rounding errors must not decide whether one is lost.
    constexpr double tolerance = 1e-6;
    const double whole = std::floor(periods + tolerance);
    return whole > 0 && whole <= std::numeric_limits<Count>::max() ? static_cast<std::uint32_t>(whole) : 0;
}

/// Runs a flush whose reads wait as long as the queued pauses last.
template <typename Flush>
void withoutReadTimeout(FtdiMPSSE& device, Flush flush) {
    const auto setReadTimeout = [&device](std::uint32_t milliseconds) {
        device.binding().FT_SetTimeouts(milliseconds, FtdiMPSSE::writeTimeoutMilliseconds);
    };
    setReadTimeout(noTimeout);
    try {
        std::invoke(flush, device);
    } catch (...) {
        setReadTimeout(FtdiMPSSE::readTimeoutMilliseconds);
        throw;
    }
    setReadTimeout(FtdiMPSSE::readTimeoutMilliseconds);
}

bool isSkipped(const spi::Transfer& transfer) {
    return transfer.txData == nullptr && transfer.rxData == nullptr;
}

std::uint32_t replyLength(const spi::Transfer& transfer) {
    return transfer.rxData != nullptr ? transfer.length : 0;
}

void checkWordFormat(const spi::Transfer& transfer) {
    if (std::cmp_not_equal(transfer.bitsPerWord, mpsse::bitsPerByte)) {
        throw exception::CommunicationFailed("SPI word length not supported");
    }
    if (transfer.txWordSize != 1 || (transfer.rxData != nullptr && transfer.rxWordSize != 1)) {
        throw exception::CommunicationFailed("SPI word size not supported");
    }
}

}  // namespace

void FtdiMPSSESpiModeSlave::checkFrameLengths(const Frames& frames) {
    for (const Frame& frame : frames) checkFrameLength(frame.size());
}

void FtdiMPSSESpiModeSlave::queueIdleClocks(std::uint8_t edgeBits, std::uint32_t periods) {
    for (Bytes& piece : mpsse::idleClockCommands(edgeBits, periods)) {
        device().queueCommand(std::move(piece), 0);
    }
}

void FtdiMPSSESpiModeSlave::queueFramesAtRate(std::uint8_t opcode, const Frames& frames, double rate,
                                              std::uint8_t pauseEdgeBits) {
    checkFrameLengths(frames);
    for (const Frame& frame : frames) {
        if (&frame != &frames.front()) {
            const double pause = 1 / rate - frameTime(frame.size()) - chipSelectTime;
            queueIdleClocks(pauseEdgeBits, wholePeriods<std::int32_t>(masterClock() * pause));
        }
        queueFrame(opcode, frame, true);
    }
}

FtdiMPSSESpiModeSlave::Frames FtdiMPSSESpiModeSlave::readReplies(const Frames& frames) {
    std::size_t total = 0;
    for (const Frame& frame : frames) total += frame.size();
    const Bytes bytes = device().readLastResponse(static_cast<std::uint32_t>(total));

    Frames replies;
    replies.reserve(frames.size());
    const std::uint8_t* next = bytes.data();
    for (const Frame& frame : frames) {
        replies.emplace_back(next, next + frame.size());
        next += frame.size();
    }
    return replies;
}

FtdiMPSSESpiModeSlave::Frames FtdiMPSSESpiModeSlave::transferSequenceAtRate(const Frames& frames,
                                                                            double rate) {
    applyMasterClock();
    queueFramesAtRate(mpsse::fullDuplex | clockEdgeBits(), frames, rate, mpsse::outOnFallingEdge);
    withoutReadTimeout(device(), &FtdiMPSSE::flush);
    return readReplies(frames);
}

void FtdiMPSSESpiModeSlave::writeSequence(const Frames& frames) {
    writeSequenceAtRate(frames, spi::backToBack);
}

void FtdiMPSSESpiModeSlave::writeSequenceAtRate(const Frames& frames, double rate) {
    applyMasterClock();
    const std::uint8_t edgeBits = clockEdgeBits() & mpsse::outOnFallingEdge;
    queueFramesAtRate(mpsse::clockOut | edgeBits, frames, rate, edgeBits);
    withoutReadTimeout(device(), &FtdiMPSSE::flush);
}

FtdiMPSSESpiModeSlave::Frames FtdiMPSSESpiModeSlave::transferSequencesWithPause(const Frames& firstFrames,
                                                                                double pause,
                                                                                const Frames& secondFrames) {
    applyMasterClock();
    Frames allFrames = firstFrames;
    allFrames.insert(allFrames.end(), secondFrames.begin(), secondFrames.end());
    checkFrameLengths(allFrames);

    const std::uint8_t opcode = mpsse::fullDuplex | clockEdgeBits();
    for (const Frame& frame : firstFrames) queueFrame(opcode, frame, true);
    queueIdleClocks(mpsse::outOnFallingEdge, wholePeriods<std::int32_t>(masterClock() * pause));
    for (const Frame& frame : secondFrames) queueFrame(opcode, frame, true);
    withoutReadTimeout(device(), &FtdiMPSSE::flush);
    return readReplies(allFrames);
}

std::uint32_t FtdiMPSSESpiModeSlave::idlePeriods(double seconds) const {
    return wholePeriods<std::uint32_t>(seconds * masterClock());
}

std::uint32_t FtdiMPSSESpiModeSlave::idleClocksLength(double seconds) const {
    return mpsse::idleClockCommandsLength(idlePeriods(seconds));
}

std::uint32_t FtdiMPSSESpiModeSlave::appendIdleClocks(std::uint8_t* buffer, std::uint32_t capacity,
                                                      double seconds) const {
    const std::uint32_t periods = idlePeriods(seconds);
    const std::uint32_t length = mpsse::idleClockCommandsLength(periods);
    if (capacity < length) throw std::overflow_error("Buffer size to small");
    for (const Bytes& piece : mpsse::idleClockCommands(clockEdgeBits(), periods)) {
        buffer = std::ranges::copy(piece, buffer).out;
    }
    return length;
}

void FtdiMPSSESpiModeSlave::queueDescriptor(const spi::Transfer& transfer) {
    const bool writes = transfer.txData != nullptr;
    const bool reads = transfer.rxData != nullptr;
    const std::uint8_t opcode =
        clockEdgeBits() | (writes ? mpsse::clockOut : 0) | (reads ? mpsse::clockIn : 0);
    const Bytes command =
        mpsse::clockBytesCommand(opcode, transfer.length, {transfer.txData, writes ? transfer.length : 0});

    if (transfer.chipSelect) queueChipSelect(true);
    device().queueCommandBytes(command.data(), static_cast<std::uint32_t>(command.size()),
                               replyLength(transfer), false);
    if (transfer.chipSelect) queueChipSelect(false);
    queueIdleClocks(clockEdgeBits(), idlePeriods(transfer.pauseAfter));
}

std::int32_t FtdiMPSSESpiModeSlave::transferDescriptors(const spi::Transfer* transfers, std::int32_t count) {
    applyMasterClock();
    std::vector<spi::Transfer> package(transfers, transfers + std::max(count, 0));
    std::erase_if(package, isSkipped);

    std::uint32_t totalReplyLength = 0;
    std::chrono::duration<double> duration{};
    for (const spi::Transfer& transfer : package) {
        checkWordFormat(transfer);
        checkFrameLength(transfer.length);
        totalReplyLength += replyLength(transfer);
        duration += std::chrono::duration<double>(frameTime(transfer.length) +
                                                  idlePeriods(transfer.pauseAfter) / masterClock());
    }
    for (const spi::Transfer& transfer : package) queueDescriptor(transfer);
    withoutReadTimeout(device(), [=](FtdiMPSSE& device) { device.flushInChunks(duration); });

    const Bytes replies = device().readLastResponse(totalReplyLength);
    const std::uint8_t* next = replies.data();
    for (const spi::Transfer& transfer : package) {
        std::copy_n(next, replyLength(transfer), transfer.rxData);
        next += replyLength(transfer);
    }
    return static_cast<std::int32_t>(package.size());
}

}  // namespace usb
