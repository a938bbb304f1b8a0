/*
 * Polls the master and writes its registers in the small steps from which longer transfers are
 * built. Each wait gives poll a reader and a condition, and poll repeats the read until it fails,
 * the condition holds or the ticks run out. Failures travel back as Result codes, so the caller
 * decides how to go on.
 */
#include "src/BISS/master_steps.h"

namespace legacy {
namespace {

auto readerOf(LegacyBissHandle& handle, std::uint8_t address) {
    return [&handle, address](std::uint32_t& value) { return handle.ReadMasterRegister(address, value); };
}

}  // namespace

Wait awaitInstruction(LegacyBissHandle& handle, std::int64_t ticks, std::uint8_t idle) {
    const auto taken = [idle](std::uint32_t value) { return value <= idle; };
    return poll(readerOf(handle, reg::instruction), taken, ticks);
}

Wait awaitBit(LegacyBissHandle& handle, std::uint8_t address, std::uint8_t bit, std::int64_t ticks) {
    const auto shown = [bit](std::uint32_t value) { return isSet(value, bit); };
    return poll(readerOf(handle, address), shown, ticks);
}

Wait awaitEndOfTransmission(LegacyBissHandle& handle) {
    // Both lambdas share this flag: the first fills it, the second tests it. The value that poll
    // passes around is not used, so Wait::value stays 0 here.
    bool ended = false;
    return poll([&](std::uint32_t&) { return handle.ReadEndOfTransmission(ended); },
                [&](std::uint32_t) { return ended; }, standardWaitTicks);
}

Result writeInstruction(LegacyBissHandle& handle, std::uint8_t instruction) {
    return handle.WriteMasterRegister(reg::instruction, instruction);
}

Result stopTransmission(LegacyBissHandle& handle, bool* wasRunning) {
    bool ended = false;
    if (auto result = handle.ReadEndOfTransmission(ended); failed(result)) return result;
    // Set before the break is written, so the caller learns the state even if the break fails. If
    // the read above fails, the pointer's target is left alone.
    if (wasRunning != nullptr) *wasRunning = !ended;
    if (ended) return Result::Ok;

    if (auto result = writeInstruction(handle, instruction::BREAK); failed(result)) return result;
    return awaitEndOfTransmission(handle).result;
}

Result breakAfterTimeout(LegacyBissHandle& handle) {
    const Result result = writeInstruction(handle, instruction::BREAK);
    return failed(result) ? result : Result::Timeout;
}

Result restartAfterTimeout(LegacyBissHandle& handle) {
    handle.InitBissComm();
    return Result::Timeout;
}

Result writeRegisters(LegacyBissHandle& handle, std::initializer_list<RegisterPair> pairs) {
    for (const auto& [address, value] : pairs) {
        // Registers written before a failure keep their new values; nothing is rolled back.
        if (auto result = handle.WriteMasterRegister(address, value); failed(result)) return result;
    }
    return Result::Ok;
}

Result pulseClockLine(LegacyUsbLink& link, std::uint32_t pulses, std::uint8_t mode, std::uint32_t holdTime) {
    try {
        link.pulseMaLine(pulses, mode, holdTime);
        return Result::Ok;
    } catch (const LinkFailure&) {
        return Result::UsbError;
    }
}

}  // namespace legacy
