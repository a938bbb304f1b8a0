#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/BISS/result.h"
#include "src/legacy_ftdi_device.h"

namespace legacy {

/// A stream was not written completely, its answer was not read completely, or bytes were left over.
class LinkFailure : public std::exception {
public:
    const char* what() const noexcept override { return "The link to the KV1U adapter failed."; }
};

/// Runs an operation that gives a code, and turns its link failure into UsbError.
template <typename Operation>
Result guarded(Operation operation) {
    try {
        return operation();
    } catch (const LinkFailure&) {
        return Result::UsbError;
    }
}

/// The master's registers behind the KV1U adapter, reached by SPI frames.
class LegacyUsbLink : public LegacyFtdiDevice {
public:
    /// How readRamFrames runs its cycle.
    struct Cycle {
        std::uint32_t clockCode = 0;
        std::uint8_t instruction = 0;
        std::uint32_t pulseMode = 0;  ///< Not 0: only pulse the clock line, read nothing.
        std::uint32_t holdTime = 0;
        std::uint32_t pulseCount = 0;
        std::uint32_t masterVersion = 0;
    };

    /// The write that precedes the reads of each pass of transferReadFrames.
    struct Instruction {
        std::uint8_t address = 0;
        std::uint8_t firstPass = 0;
        std::uint8_t laterPasses = 0;
        std::uint32_t repeats = 1;
    };

    LegacyUsbLink() = default;
    LegacyUsbLink(const LegacyUsbLink&) = delete;
    LegacyUsbLink& operator=(const LegacyUsbLink&) = delete;
    ~LegacyUsbLink() { closeDevice(); }

    bool openAdapter(const std::string& description, bool highPins);

    /// Takes effect at the next opening.
    void setClockDivisor(std::uint32_t high, std::uint32_t low);

    /// The value of the line control register on which pulseMaLine builds its writes.
    void setRegister0xF5Base(std::uint8_t value) { register0xF5Base_ = value; }

    Result writeMasterRegister(std::uint8_t address, std::uint8_t value);
    Result readMasterRegister(std::uint8_t address, std::uint8_t& value);
    Result readEndOfTransmission(bool& ended);

    Result setUserPins(std::uint32_t direction, std::uint32_t value, bool apply);
    Result getUserPins(std::uint32_t& direction, std::uint32_t& value, bool refresh);

    /// Forces the BiSS clock line. Mode 0 releases it at the end and mode 2 holds it low. Throws LinkFailure.
    void pulseMaLine(std::uint32_t pulses, std::uint8_t mode, std::uint32_t holdTime);

    /// Runs one cycle and reads `blocks` blocks of the SCD memory. `regFlag` may be null.
    Result readRamFrames(std::span<std::uint8_t> destination, std::uint32_t& validMask, std::uint32_t blocks,
                         const Cycle& cycle, std::uint32_t* regFlag);

    /// Reads the cycle that a free-running master has just finished, and lets it run on.
    Result readRamFramesRestart(std::span<std::uint8_t> destination, std::uint32_t& validMask,
                                std::uint32_t blocks);

    /// Reads the addresses in one stream and gives one answer for each. Throws LinkFailure.
    std::vector<std::uint8_t> transferReadFrames(std::span<const std::uint8_t> addresses, Queue queue,
                                                 const std::optional<Instruction>& instruction);

    /// Reads the addresses whose flag is set and writes the next of `values` to each of the others; gives
    /// the answers to the reads. Throws LinkFailure.
    std::vector<std::uint8_t> transferMixedFrames(std::span<const std::uint8_t> addresses,
                                                  std::span<const std::uint8_t> readFlags,
                                                  std::span<const std::uint8_t> values);

    /// Must be called before readRamFrames repeats an instruction with another clock code or block count.
    void invalidateStreams() { discardQueues(); }

private:
    void beginStream();
    void queueChipSelectAssert(Queue queue);
    void queueChipSelectRelease(Queue queue);
    void queueWriteFrame(std::uint8_t address, std::uint8_t value, Queue queue);
    void queueReadFrame(std::uint8_t address, Queue queue);
    void sendStream(Queue queue);
    std::vector<std::uint8_t> receiveAnswers(std::size_t frames);
    void requireWrite(std::uint8_t address, std::uint8_t value);
    std::uint32_t readValidMask();
    Result runCycle(std::span<std::uint8_t> destination, std::uint32_t& validMask, const Cycle& cycle,
                    std::uint32_t* regFlag);
    Result readFinishedCycle(std::span<std::uint8_t> destination, std::uint32_t& validMask);

    std::uint32_t clockDivisorHigh_ = 0;
    std::uint32_t clockDivisorLow_ = 0;
    std::uint8_t register0xF5Base_ = 0;
};

}  // namespace legacy
