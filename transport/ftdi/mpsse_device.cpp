#include "transport/ftdi/mpsse_device.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "platform/timing.h"
#include "protocol/exceptions.h"

namespace usb {
namespace {

constexpr const char* adapterDescription = "KV1U A";
constexpr const char* unknownVersion = "-";

constexpr std::uint32_t purgeReceive = 1;
constexpr std::uint32_t purgeTransmit = 2;
constexpr std::uint8_t latencyMilliseconds = 16;
constexpr std::uint8_t bitModeReset = 0;
constexpr std::uint8_t bitModeMpsse = 2;
constexpr std::size_t serialNumberSize = 16;
constexpr std::size_t descriptionSize = 64;

constexpr std::size_t replyBufferReserve = 512;
constexpr std::uint32_t drainLength = 64;

/// `flush` writes once it has gathered more than this.
constexpr std::size_t packedWriteLength = 64;
/// `flushInChunks` ends a chunk before it would grow beyond this.
constexpr std::size_t chunkLength = 128;
/// The reply bytes that the chip can hold back.
constexpr std::uint32_t chipReplyCapacity = 384;

constexpr int pollLimit = 500;
constexpr std::chrono::milliseconds pollPeriod{1};
constexpr std::chrono::microseconds packagePollPeriod{100};

std::string versionText(std::uint32_t version, bool hexadecimal) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), hexadecimal ? "%02X.%02X.%02X" : "%u.%u.%u",
                  (version >> 16) & 0x0FU, (version >> 8) & 0xFFU, version & 0xFFU);
    return text.data();
}

std::uint16_t nearestWord(double value) {
    constexpr double largest = std::numeric_limits<std::uint16_t>::max();
    return value > 0 ? static_cast<std::uint16_t>(std::round(std::min(value, largest))) : 0;
}

}  // namespace

communication_interface::Exception FtdiMPSSE::driverError(std::int64_t status) {
    return communication_interface::Exception("Ftdi error: " + std::to_string(status));
}

template <typename Failure>
void FtdiMPSSE::abandonExchange(const Failure& failure) {
    repliesStale_ = true;
    ++failedExchanges_;
    throw failure;
}

FtdiMPSSE::FtdiMPSSE() {
    replyBuffer_.reserve(replyBufferReserve);
    open();
    serialNumber();  // Only to see that the device answers.
    binding_.FT_Purge(purgeReceive);
    binding_.FT_Purge(purgeTransmit);
    enterMpsseMode();
}

void FtdiMPSSE::open() {
    constexpr int attempts = 2;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (binding_.FT_OpenEx(adapterDescription) == Ftdi::ok) return;
    }
    throw exception::OpenFail("KV1U connection fail");
}

// A step that fails here shows in the first transfer.
void FtdiMPSSE::enterMpsseMode() {
    binding_.FT_SetLatencyTimer(latencyMilliseconds);
    binding_.FT_SetBitMode(0, bitModeReset);
    binding_.FT_SetBitMode(0, bitModeMpsse);
    tryWrite(std::array{mpsse::sendImmediate});
    // Without a time limit the drain would wait for ever.
    if (binding_.FT_SetTimeouts(readTimeoutMilliseconds, writeTimeoutMilliseconds) == Ftdi::ok) drain();
    binding_.FT_SetTimeouts(readTimeoutMilliseconds, writeTimeoutMilliseconds);
}

void FtdiMPSSE::drain() {
    std::array<std::uint8_t, drainLength> dropped{};
    std::uint32_t bytesRead = 0;
    binding_.FT_Read(dropped.data(), drainLength, &bytesRead);
}

void FtdiMPSSE::reset() {
    commands_.clear();
    pending_ = 0;
    lowGpio_ = {};
    highGpio_ = {};
    replyBuffer_.clear();
    if (binding_.FT_ResetDevice() != Ftdi::ok) abandonExchange(exception::OpenFail("Device reset failed"));
    binding_.FT_Purge(purgeReceive | purgeTransmit);
    repliesStale_ = false;
    enterMpsseMode();
}

void FtdiMPSSE::queueCommand(Bytes command, std::uint32_t replyLength) {
    commands_.push_back({std::move(command), replyLength, true});
}

void FtdiMPSSE::queueCommandBytes(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t replyLength,
                                  bool sendNow) {
    commands_.push_back({Bytes(bytes, bytes + length), replyLength, sendNow});
}

bool FtdiMPSSE::tryWrite(std::span<const std::uint8_t> bytes) {
    dropStaleReplies();
    std::uint32_t written = 0;
    const auto status = binding_.FT_Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
    return status == Ftdi::ok && written >= bytes.size();
}

void FtdiMPSSE::write(std::span<const std::uint8_t> bytes) {
    if (!tryWrite(bytes)) abandonExchange(exception::CommunicationFailed());
}

void FtdiMPSSE::flush() {
    const auto commands = std::exchange(commands_, {});
    if (commands.empty()) return;
    dropStaleReplies();

    Bytes buffer;
    for (const Command& command : commands) {
        mpsse::append(buffer, command.bytes);
        bool collect = false;
        if (command.replyLength != 0 && command.sendNow) {
            buffer.push_back(mpsse::sendImmediate);
            collect = true;
        } else if (command.replyLength != 0) {
            pending_ += command.replyLength;
            collect = pending_ >= chipReplyCapacity;
        }
        if (&command != &commands.back() && buffer.size() <= packedWriteLength) continue;

        write(std::exchange(buffer, {}));
        if (collect) {
            collectResponses();
            pending_ = 0;
        }
    }
}

void FtdiMPSSE::flushInChunks(std::chrono::duration<double> duration) {
    const auto commands = std::exchange(commands_, {});
    if (commands.empty()) return;
    dropStaleReplies();

    const auto replyLimit =
        std::chrono::duration_cast<std::chrono::nanoseconds>(duration) + pollLimit * pollPeriod;
    Bytes chunk;
    std::uint32_t owed = 0;
    for (auto command = commands.begin(); command != commands.end(); ++command) {
        const auto next = std::next(command);
        const bool last = next == commands.end();
        mpsse::append(chunk, command->bytes);
        pending_ += command->replyLength;
        owed += command->replyLength;

        const bool chipFull = owed > chipReplyCapacity;
        if (chipFull) chunk.push_back(mpsse::sendImmediate);
        if (last) chunk.push_back(mpsse::sendImmediate);
        if (chipFull || last || chunk.size() + next->bytes.size() > chunkLength) {
            write(std::exchange(chunk, {}));
        }
        if (chipFull) {
            owed = command->replyLength;
            readPending(platform::Deadline{replyLimit});
        }
    }
    readPending(platform::Deadline{replyLimit});
}

// Packages are read with the driver's time-out off, so only bytes that have arrived may be asked for.
void FtdiMPSSE::readPending(const platform::Deadline& deadline) {
    const std::uint32_t count = std::exchange(pending_, 0);
    if (count == 0) return;
    while (bytesWaiting() < count) {
        if (deadline.passed()) abandonWait();
        platform::sleepFor(packagePollPeriod);
    }
    readExact(count);
}

void FtdiMPSSE::abandonWait() {
    abandonExchange(communication_interface::Exception("Ftdi wait for response data timeout"));
}

std::uint32_t FtdiMPSSE::bytesWaiting() {
    std::uint32_t waiting = 0;
    const auto status = binding_.FT_GetQueueStatus(&waiting);
    if (status != Ftdi::ok) abandonExchange(driverError(status));
    return waiting;
}

/// Polls until `count` bytes are waiting or the polls are used up; returns how many there are.
std::uint32_t FtdiMPSSE::waitForBytes(std::uint32_t count) {
    for (int poll = 1;; ++poll) {
        const std::uint32_t waiting = bytesWaiting();
        if (waiting >= count || poll == pollLimit) return waiting;
        platform::sleepFor(pollPeriod);
    }
}

std::uint32_t FtdiMPSSE::readAndAppend(Bytes& buffer, std::uint32_t count) {
    Bytes bytes(count);
    std::uint32_t bytesRead = 0;
    const auto status = binding_.FT_Read(bytes.data(), count, &bytesRead);
    if (status != Ftdi::ok) abandonExchange(driverError(static_cast<std::int32_t>(status)));
    bytes.resize(bytesRead);
    mpsse::append(buffer, bytes);
    return bytesRead;
}

void FtdiMPSSE::collectResponses() {
    readExact(waitForBytes(1));
}

void FtdiMPSSE::readExact(std::uint32_t count) {
    if (count > 0) readAndAppend(replyBuffer_, count);
}

FtdiMPSSE::Bytes FtdiMPSSE::readResponse(std::uint32_t count) {
    Bytes reply = std::exchange(replyBuffer_, {});
    if (reply.size() < count) {
        const auto missing = static_cast<std::uint32_t>(count - reply.size());
        const std::uint32_t waiting = waitForBytes(missing);
        if (waiting < missing) {
            std::uint32_t receiveQueue = 0, transmitQueue = 0, events = 0;
            binding_.FT_GetStatus(&receiveQueue, &transmitQueue, &events);
            drain();
            abandonWait();
        }
        if (readAndAppend(reply, waiting) < waiting) {
            abandonExchange(exception::CommunicationFailed("Ftdi read fail"));
        }
    }
    replyBuffer_.assign(reply.begin() + count, reply.end());
    reply.resize(count);
    return reply;
}

FtdiMPSSE::Bytes FtdiMPSSE::readLastResponse(std::uint32_t count) {
    // A call that is owed nothing has no claim on what other commands left waiting.
    if (count == 0) return {};
    Bytes reply = readResponse(count);
    if (!replyBuffer_.empty()) {
        abandonExchange(exception::CommunicationFailed("Ftdi unexpected response data"));
    }
    return reply;
}

FtdiMPSSE::Bytes FtdiMPSSE::takeResponses() {
    collectResponses();
    return std::exchange(replyBuffer_, {});
}

void FtdiMPSSE::purgeReceiveBuffer() {
    binding_.FT_Purge(purgeReceive);
    replyBuffer_.clear();
}

void FtdiMPSSE::dropStaleReplies() {
    if (!std::exchange(repliesStale_, false)) return;
    pending_ = 0;
    purgeReceiveBuffer();
}

void FtdiMPSSE::readGpio() {
    write(std::array{mpsse::readLowGpio, mpsse::readHighGpio, mpsse::sendImmediate});
    std::uint32_t waiting = 0;
    if (binding_.FT_GetQueueStatus(&waiting) != Ftdi::ok) abandonExchange(exception::CommunicationFailed());
    const Bytes levels = readResponse(2);
    lowGpio_.lastRead = levels[0];
    highGpio_.lastRead = levels[1];
}

std::string FtdiMPSSE::driverVersion() {
    std::uint32_t version = 0;
    if (binding_.FT_GetDriverVersion(&version) != Ftdi::ok) return unknownVersion;
    return versionText(version, true);
}

std::string FtdiMPSSE::libraryVersion() {
    try {
        std::uint32_t version = 0;
        if (Ftdi().FT_GetLibraryVersion(&version) != Ftdi::ok) return unknownVersion;
        return versionText(version, false);
    } catch (const std::exception&) {
        return unknownVersion;
    }
}

std::string FtdiMPSSE::serialNumber() {
    std::uint32_t type = 0, id = 0;
    std::array<char, serialNumberSize> serial{};
    std::array<char, descriptionSize> description{};
    const auto status = binding_.FT_GetDeviceInfo(&type, &id, serial.data(), description.data(), nullptr);
    if (status != Ftdi::ok) throw driverError(status);
    return {serial.begin(), std::ranges::find(serial, '\0')};
}

FtdiMPSSE::ClockedPause FtdiMPSSE::bestClockDivisor(double seconds) {
    if (seconds == 0) return {};
    const double wantedTicks = mpsse::baseClock * seconds;
    const auto error = [wantedTicks](const ClockedPause& pause) {
        return std::abs(wantedTicks - pause.bitCount * (pause.divisor + 1));
    };
    ClockedPause best{1, nearestWord(wantedTicks)};
    for (std::int32_t bitCount = 2; std::cmp_less_equal(bitCount, mpsse::bitsPerByte); ++bitCount) {
        const ClockedPause candidate{bitCount, nearestWord(wantedTicks / bitCount)};
        if (error(candidate) < error(best)) best = candidate;
    }
    return best;
}

double FtdiMPSSE::divisorToFrequency(std::uint16_t divisor) {
    return mpsse::baseClock / (divisor + 1);
}

std::uint16_t FtdiMPSSE::ticksPerPeriod(double hertz) {
    return nearestWord(mpsse::baseClock / hertz);
}

}  // namespace usb
