/*
 * Fetches the SCD memory of a cycle in one stream of register reads, either after starting the
 * cycle or from a free-running master. addressList lays the stream out as filler status reads that
 * pass the time, the registers by which the cycle is judged, and the RAM bytes. The judging
 * answers are examined first, and deliver copies the RAM bytes only if they allow it. Link
 * failures travel as exceptions up to guarded in the two public methods.
 */
#include <algorithm>

#include "src/BISS/master_registers.h"
#include "src/usb/legacy_usb_link.h"

namespace legacy {
namespace {

constexpr std::uint32_t clockDividerMask = 0x0F;
constexpr std::uint32_t slowClockBit = 0x10;
constexpr std::uint32_t slowClockFactor = 10;

/// The pulses before the data: the slave's acknowledge and start bits.
constexpr std::uint32_t leadingPulses = 2;

// Both come from a configuration file, and the stream that makes them is built in memory: far beyond what any
// frame or slave needs, they would take gigabytes.
constexpr std::uint32_t maxPulseCount = 0xFFFF;
constexpr std::uint32_t maxHoldTime = 1'000'000;

/// The number of status reads that last as long as a BiSS cycle at this clock.
std::size_t fillerCount(std::uint32_t clockCode) {
    // Code 3 gives 12 reads and code 0x13 gives 120. Code 0 has a case of its own, as the product
    // would leave no waiting time.
    std::uint32_t count = clockCode == 0 ? 2 : (clockCode & clockDividerMask) * 2;
    if ((clockCode & slowClockBit) != 0) count *= slowClockFactor;
    return count * 2;
}

// A retained stream contains the instruction it was built with, so the two start instructions must
// not share a queue.
LegacyUsbLink::Queue queueOf(std::uint8_t start) {
    if (start == instruction::GETSENS1) return LegacyUsbLink::Queue::retainedFirst;
    if (start == instruction::GETSENS0) return LegacyUsbLink::Queue::retainedSecond;
    return LegacyUsbLink::Queue::general;
}

std::vector<std::uint8_t> addressList(std::size_t fillers, std::span<const std::uint8_t> registers,
                                      std::size_t ramBytes) {
    std::vector<std::uint8_t> addresses(fillers, reg::status);
    addresses.reserve(fillers + registers.size() + ramBytes);
    for (const auto address : registers) addresses.push_back(address);
    // The RAM begins at register address 0, so the index is the address and has to stay below 256.
    for (std::size_t i = 0; i < ramBytes; ++i) addresses.push_back(static_cast<std::uint8_t>(i));
    return addresses;
}

void deliver(std::span<const std::uint8_t> answers, std::span<std::uint8_t> destination) {
    // The RAM bytes were requested last: with 12 fillers, 3 registers and 8 RAM bytes, the copy
    // starts at answer 15.
    std::ranges::copy(answers.last(destination.size()), destination.begin());
}

}  // namespace

Result LegacyUsbLink::readRamFrames(std::span<std::uint8_t> destination, std::uint32_t& validMask,
                                    std::uint32_t blocks, const Cycle& cycle, std::uint32_t* regFlag) {
    return guarded([&] {
        // Pulsing leaves `destination`, `validMask` and `regFlag` untouched.
        if (cycle.pulseMode != 0) {
            if (cycle.pulseCount > maxPulseCount || cycle.holdTime > maxHoldTime) return Result::InvalidValue;
            pulseMaLine(cycle.pulseCount + leadingPulses, cycle.instruction, cycle.holdTime);
            return Result::Ok;
        }
        // Dividing the size, instead of multiplying `blocks`, keeps a huge block count from
        // overflowing past the check.
        if (blocks > destination.size() / bytesPerBlock) return Result::InvalidValue;
        return runCycle(destination.first(blocks * bytesPerBlock), validMask, cycle, regFlag);
    });
}

Result LegacyUsbLink::runCycle(std::span<std::uint8_t> destination, std::uint32_t& validMask,
                               const Cycle& cycle, std::uint32_t* regFlag) {
    // The answers are picked by position after the fillers, so this order and the offsets below
    // must change together.
    static constexpr std::array judged{reg::instruction, reg::status, reg::registerStatus};
    const std::size_t fillers = fillerCount(cycle.clockCode);
    const auto answers =
        transferReadFrames(addressList(fillers, judged, destination.size()), queueOf(cycle.instruction),
                           Instruction{reg::instruction, cycle.instruction, instruction::GETSENS0});

    // An instruction that still stands after the fillers counts as a time-out, and no output is
    // written.
    if (answers[fillers] != instruction::none) return Result::Timeout;
    const std::uint8_t status = answers[fillers + 1];
    // Set before the remaining checks, so it is valid even when one of them fails the cycle.
    if (regFlag != nullptr) *regFlag = isSet(answers[fillers + 2], register_status_bit::REG) ? 1 : 0;
    if (!isSet(status, status_bit::nWDERR)) return Result::Timeout;

    const bool allValid = isSet(status, status_bit::nSENSERR);
    if (!allValid && cycle.masterVersion == master_version::threeChannel) {
        requireWrite(reg::instruction, instruction::SWRAMBANK);
    }
    // A set nSENSERR bit means no error, which saves the two extra register reads for the mask.
    validMask = allValid ? allSlavesValidMask : readValidMask();

    // A delay error rejects the data only when the cycle has finished.
    if (!isSet(status, status_bit::noDelayError) && isSet(status, status_bit::cycleFinished)) {
        return Result::CommFailed;
    }
    deliver(answers, destination);
    // CommFailed here comes with a filled `destination`; `validMask` tells which slaves to use.
    return allValid ? Result::Ok : Result::CommFailed;
}

Result LegacyUsbLink::readRamFramesRestart(std::span<std::uint8_t> destination, std::uint32_t& validMask,
                                           std::uint32_t blocks) {
    if (blocks > destination.size() / bytesPerBlock) return Result::InvalidValue;
    return guarded([&] { return readFinishedCycle(destination.first(blocks * bytesPerBlock), validMask); });
}

Result LegacyUsbLink::readFinishedCycle(std::span<std::uint8_t> destination, std::uint32_t& validMask) {
    static constexpr std::array judged{reg::instruction, reg::status};
    constexpr std::uint8_t holdRam = instruction::UCREADSENS | instruction::AGS;
    requireWrite(reg::instruction, instruction::AGS);
    // No fillers are needed, as the cycle is already over; the judging answers therefore start at
    // index 0.
    const auto answers = transferReadFrames(addressList(0, judged, destination.size()), Queue::general,
                                            Instruction{reg::instruction, holdRam, holdRam});
    // Written before the status is judged, so that the master runs on whichever way the method
    // returns below.
    requireWrite(reg::instruction, instruction::AGS);

    const std::uint8_t status = answers[1];
    if (!isSet(status, status_bit::nWDERR)) return Result::Timeout;
    if (!isSet(status, status_bit::cycleFinished)) return Result::NoCycleFinished;
    validMask = isSet(status, status_bit::nSENSERR) ? allSlavesValidMask : readValidMask();

    if (!isSet(status, status_bit::noDelayError)) return Result::CommFailed;
    deliver(answers, destination);
    // Only bit 0 decides: a mask of 1 gives Ok and a mask of 6 gives CommFailed, with the data
    // delivered in both cases.
    const bool firstSlaveValid = (validMask & 1) != 0;
    return firstSlaveValid ? Result::Ok : Result::CommFailed;
}

// Throws instead of returning a code, so that a sequence stops at its first failed write.
void LegacyUsbLink::requireWrite(std::uint8_t address, std::uint8_t value) {
    if (failed(writeMasterRegister(address, value))) throw LinkFailure{};
}

std::uint32_t LegacyUsbLink::readValidMask() {
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    if (failed(readMasterRegister(reg::slavesValidLow, low)) ||
        failed(readMasterRegister(reg::slavesValidHigh, high))) {
        throw LinkFailure{};
    }
    return validMaskOf(low, high);
}

}  // namespace legacy
