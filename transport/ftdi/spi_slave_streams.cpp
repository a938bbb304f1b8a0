#include <algorithm>
#include <limits>
#include <stdexcept>
#include <thread>

#include "protocol/exceptions.h"
#include "transport/ftdi/spi_slave.h"

namespace usb {
namespace {

/// A chain of this many links is taken for a cycle.
constexpr std::uint32_t endlessChain = 1'000'000;
constexpr std::size_t chainBufferReserve = 4096;
constexpr std::uint32_t timeoutMarginMilliseconds = 100;

/// A pause clocks bits in, and the chip sends them back as one byte.
constexpr std::size_t pauseReplyLength = 1;

double atLeastZero(double value) {
    return value > 0 ? value : 0;
}

std::uint32_t timeoutFor(double seconds) {
    constexpr double longest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::uint32_t>(std::min(seconds * std::milli::den, longest)) +
           timeoutMarginMilliseconds;
}

}  // namespace

template <typename Failure>
void FtdiMPSSESpiModeSlave::recoverAndThrow(const Failure& failure) {
    recover();
    throw failure;
}

void FtdiMPSSESpiModeSlave::checkLink(const spi::TransferLink* link) {
    const spi::TransferData* frame = link != nullptr ? link->transfer : nullptr;
    if (frame == nullptr || frame->txData == nullptr || frame->rxData == nullptr || frame->length == 0) {
        throw std::invalid_argument("SPI transfer link missing or without data");
    }
    checkFrameLength(frame->length);
}

std::uint32_t FtdiMPSSESpiModeSlave::countLinks(const spi::TransferLink* first) {
    std::uint32_t count = 0;
    for (const auto* link = first; link != nullptr; link = link->next) {
        checkLink(link);
        if (++count == endlessChain) {
            throw exception::CommunicationFailed("Endless SPI transfer not supported");
        }
    }
    return count;
}

/// What is left of a link's time after its own frame.
FtdiMPSSE::ClockedPause FtdiMPSSESpiModeSlave::pauseAfter(const spi::TransferLink& link) const {
    return FtdiMPSSE::bestClockDivisor(atLeastZero(link.pauseAfter - frameTime(link.transfer->length)));
}

void FtdiMPSSESpiModeSlave::appendFrame(Bytes& stream, const spi::TransferData& frame) {
    mpsse::append(stream, chipSelectPin_->setCommand(chipSelectLevel(true)));
    mpsse::append(stream, mpsse::clockBytesCommand(mpsse::fullDuplex | clockEdgeBits(), frame.length,
                                                   {frame.txData, frame.length}));
    mpsse::append(stream, chipSelectPin_->setCommand(chipSelectLevel(false)));
}

// The chip times the pause itself, with a few periods of a slowed clock.
void FtdiMPSSESpiModeSlave::appendPause(Bytes& stream, const FtdiMPSSE::ClockedPause& pause) const {
    mpsse::append(stream, mpsse::divisorCommand(pause.divisor));
    stream.push_back(mpsse::clockIn | mpsse::countsBits | (clockEdgeBits() & mpsse::inOnFallingEdge));
    stream.push_back(static_cast<std::uint8_t>(pause.bitCount - 1));
    mpsse::append(stream, mpsse::divisorCommand(divisor()));
}

/// Writes the stream while a thread fills `replies`; returns the number of reply bytes that came.
std::uint32_t FtdiMPSSESpiModeSlave::exchangeStream(Bytes& stream, Bytes& replies, double expectedSeconds) {
    stream.push_back(mpsse::sendImmediate);
    applyMasterClock();
    device().dropStaleReplies();
    const std::uint32_t timeout = timeoutFor(expectedSeconds);
    device().binding().FT_SetTimeouts(timeout, timeout);

    std::uint32_t received = 0;
    Ftdi::Status readStatus = Ftdi::ok;
    std::jthread reader(Ftdi::readerThread, &device().binding(), replies.data(),
                        static_cast<std::uint32_t>(replies.size()), &received, &readStatus);
    const bool written = device().tryWrite(stream);
    reader.join();

    if (!written) recoverAndThrow(exception::CommunicationFailed());
    if (readStatus != Ftdi::ok) recoverAndThrow(FtdiMPSSE::driverError(readStatus));
    return received;
}

void FtdiMPSSESpiModeSlave::handOutReply(const spi::TransferLink& link, const Bytes& replies,
                                         std::size_t& offset) {
    const spi::TransferData& frame = *link.transfer;
    if (std::uint64_t{offset} + frame.length > replies.size()) {
        recoverAndThrow(communication_interface::Exception("Internal rx transfer memory size error"));
    }
    std::copy_n(replies.data() + offset, frame.length, frame.rxData);
    offset += frame.length;
}

bool FtdiMPSSESpiModeSlave::transferRepeated(spi::TransferLink* first, std::uint32_t count) {
    if (first == nullptr || first->transfer == nullptr) return false;
    if (count == 0) return true;

    const auto forEachLink = [first, count](const auto& step) {
        const spi::TransferLink* link = first;
        for (std::uint32_t i = 0; i < count; ++i, link = link->next) step(link);
    };
    const std::uint32_t length = first->transfer->length;
    forEachLink([length](const spi::TransferLink* link) {
        checkLink(link);
        if (link->transfer->length != length) throw std::invalid_argument("SPI transfers of unequal length");
    });

    Bytes stream;
    forEachLink([&](const spi::TransferLink* link) { appendFrame(stream, *link->transfer); });
    Bytes replies(std::size_t{count} * length);
    const double secondsPerFrame = atLeastZero(first->pauseAfter) + frameTime(length) + chipSelectTime;
    const std::uint32_t received = exchangeStream(stream, replies, secondsPerFrame * count);

    std::size_t offset = 0;
    forEachLink([&](const spi::TransferLink* link) { handOutReply(*link, replies, offset); });
    if (received < replies.size()) recoverAndThrow(exception::DataLoss());
    return true;
}

/// Fills the stream buffer and sizes the receive buffer; returns the time that the chain will take.
double FtdiMPSSESpiModeSlave::buildChain(const spi::TransferLink* first) {
    for (Bytes* buffer : {&streamBuffer_, &receiveBuffer_}) {
        buffer->clear();
        buffer->reserve(chainBufferReserve);
    }
    std::size_t replyLength = 0;
    double seconds = 0;
    for (const auto* link = first; link != nullptr; link = link->next) {
        const auto pause = pauseAfter(*link);
        appendFrame(streamBuffer_, *link->transfer);
        replyLength += link->transfer->length;
        if (link->next != nullptr && pause.bitCount != 0) {
            appendPause(streamBuffer_, pause);
            replyLength += pauseReplyLength;
        }
        seconds += frameTime(link->transfer->length) + chipSelectTime +
                   pause.bitCount / FtdiMPSSE::divisorToFrequency(pause.divisor);
    }
    receiveBuffer_.resize(replyLength);
    return seconds;
}

bool FtdiMPSSESpiModeSlave::transferChain(spi::TransferLink* first) {
    if (first == nullptr || first->transfer == nullptr) return false;
    const std::lock_guard lock(chainMutex_);

    const std::uint32_t linksSent = countLinks(first);
    const double expectedSeconds = buildChain(first);
    const std::uint32_t received = exchangeStream(streamBuffer_, receiveBuffer_, expectedSeconds);

    std::uint32_t linksAnswered = 0;
    std::size_t offset = 0;
    for (const auto* link = first; link != nullptr; link = link->next, ++linksAnswered) {
        handOutReply(*link, receiveBuffer_, offset);
        if (link->next != nullptr && pauseAfter(*link).bitCount != 0) offset += pauseReplyLength;
    }
    if (received < receiveBuffer_.size()) recoverAndThrow(exception::DataLoss());
    if (linksAnswered != linksSent) {
        recoverAndThrow(communication_interface::Exception("Internal transfer error"));
    }
    return true;
}

}  // namespace usb
