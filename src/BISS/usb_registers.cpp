/*
 * Reads and writes registers of the master through requests to the USB adapter and matches the
 * replies to them. A request is sent first, then replies are read until one answers its first
 * address; others are passed over. Larger reads are split into several requests, and the variants
 * without a status build on those that report one. Some writes of the instruction register are
 * answered twice, and the second reply has to be taken out before the next request, or it would be
 * found in place of the next answer.
 */
#include <algorithm>

#include "platform/timing.h"
#include "src/BISS/legacy_biss_handle.h"

namespace legacy {
namespace {

using namespace std::chrono_literals;

/// With this many registers a request fills one full-speed packet.
constexpr std::size_t registersPerFullSpeedRequest = 28;

/// How long replies to other requests, or a running stream, may keep the awaited reply away.
constexpr auto passOverLimit = 1000ms;

// Wait for the second reply to an instruction that must bring one.
constexpr auto instructionTimeout = 200ms;
constexpr int furtherConfirmationReads = 6;
constexpr std::size_t replyTailSize = 2;

/// The instruction bits that make the master run frames.
constexpr std::uint8_t frameInstructions = instruction::AGS | instruction::GETSENS1 | instruction::GETSENS0 |
                                           instruction::registerAccess | instruction::init;

// A second reply is expected only when the instruction register is the first pair and the first
// reply shows the master still busy, with EOT clear. With EOT set there is nothing left to wait
// for.
bool isAnsweredTwice(RegisterPair first, std::uint8_t status) {
    return first.address == reg::instruction && (status & status_bit::EOT) == 0 &&
           (first.value == instruction::none || (first.value & frameInstructions) != 0);
}

// Copies as many values as the span holds, so the caller must have checked that the reply is long
// enough.
void takeValues(const AdapterReply& reply, std::span<std::uint8_t> values, std::uint8_t& status) {
    status = reply.status();
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = reply.value(i);
}

}  // namespace

// Skips replies to other requests until one begins with firstAddress. A read that fails ends the
// search at once; the deadline is looked at only after a reply that did not match, so at least one
// read takes place.
Result LegacyBissHandle::awaitUsbReply(std::uint8_t firstAddress, AdapterReply& reply) {
    const platform::Deadline deadline{passOverLimit};
    while (readUsbReply(reply) == UsbStatus::ok) {
        if (reply.answers(firstAddress)) return Result::Ok;
        if (deadline.passed()) break;
    }
    return Result::MasterCommFailed;
}

// Expects a reply that has been filled already: if it is a confirmation, nothing is read and ok is
// returned. The result is that of the last read, and ok does not prove a confirmation when
// maxReads ran out, so callers who depend on one must ask the reply.
UsbStatus LegacyBissHandle::readUntilConfirmed(AdapterReply& reply, int maxReads) {
    UsbStatus last = UsbStatus::ok;
    for (int reads = 0; reads < maxReads && !reply.isConfirmation(); ++reads) last = readUsbReply(reply);
    return last;
}

Result LegacyBissHandle::ReadUsbRegisters(std::span<const std::uint8_t> addresses,
                                          std::span<std::uint8_t> values, std::uint8_t& status) {
    if (values.size() < addresses.size()) return Result::InvalidParameter;
    if (addresses.empty()) return Result::Ok;

    std::vector<RegisterPair> pairs;
    pairs.reserve(addresses.size());
    for (const auto address : addresses) pairs.push_back({address, 0});
    if (auto result = sendUsbRequest(AdapterCommand::readRegisters, pairs); failed(result)) return result;

    // Every reply carries the status register, so any reply will do for it.
    AdapterReply reply;
    // With the status register in front, the reply is not matched by address and only the first
    // value is filled.
    if (addresses.front() == reg::status) {
        if (const auto read = readUsbReply(reply); read != UsbStatus::ok) return readFailure(read);
        if (!reply.hasStatus()) return Result::MasterCommFailed;
        values.front() = status = reply.status();
        return Result::Ok;
    }
    if (auto result = awaitUsbReply(addresses.front(), reply); failed(result)) return result;
    // The reply must hold two bytes for each register and the tail. Three registers need 6 + 2
    // bytes after pairsOffset.
    if (reply.size < AdapterReply::pairsOffset + 2 * pairs.size() + replyTailSize) {
        return Result::MasterCommFailed;
    }
    takeValues(reply, values.first(pairs.size()), status);
    return Result::Ok;
}

Result LegacyBissHandle::ReadUsbRegisterBlock(std::span<const std::uint8_t> addresses,
                                              std::span<std::uint8_t> values, std::uint8_t& status) {
    if (values.size() < addresses.size()) return Result::InvalidParameter;

    // With highSpeedWarning_ set, 60 registers are read in portions of 28, 28 and 4.
    const std::size_t perRequest = highSpeedWarning_ ? registersPerFullSpeedRequest : maxRegistersPerRequest;
    for (std::size_t done = 0; done < addresses.size();) {
        // A request that begins with the status register brings nothing else,
        // so a split must not hide others behind it.
        const bool splitAtStatus = done != 0 && addresses[done] == reg::status;
        const auto part =
            addresses.subspan(done, splitAtStatus ? 1 : std::min(perRequest, addresses.size() - done));
        // Each portion writes behind the values already read. The first failure ends the loop and
        // leaves these in place; the status is that of the last portion.
        if (auto result = ReadUsbRegisters(part, values.subspan(done), status); failed(result)) return result;
        done += part.size();
    }
    return Result::Ok;
}

Result LegacyBissHandle::ReadUsbRegisterValues(std::span<const std::uint8_t> addresses,
                                               std::span<std::uint8_t> values) {
    std::uint8_t status = 0;
    return ReadUsbRegisterBlock(addresses, values, status);
}

// Writes the pairs and returns in reported what the adapter answers for them, in the same order.
// An empty list succeeds without a request and leaves status unchanged.
Result LegacyBissHandle::WriteUsbRegisters(std::span<const RegisterPair> pairs,
                                           std::span<std::uint8_t> reported, std::uint8_t& status) {
    if (reported.size() < pairs.size()) return Result::InvalidParameter;
    if (pairs.empty()) return Result::Ok;

    AdapterReply reply;
    if (auto result = sendUsbRequest(AdapterCommand::writeRegisters, pairs); failed(result)) return result;
    if (auto result = awaitUsbReply(pairs.front().address, reply); failed(result)) return result;
    if (!reply.hasValues(pairs.size())) return Result::MasterCommFailed;
    takeValues(reply, reported.first(pairs.size()), status);

    if (!isAnsweredTwice(pairs.front(), status)) return Result::Ok;
    // The second reply replaces the first reported value and the status, so the caller sees the
    // state after the instruction has ended.
    return awaitInstructionEnd(pairs.front().value, reported.front(), status);
}

/// Reads the second reply, which the adapter sends when the master has finished.
Result LegacyBissHandle::awaitInstructionEnd(std::uint8_t written, std::uint8_t& reported,
                                             std::uint8_t& status) {
    // After these two instructions a missing second reply is no failure, and reported and status
    // then keep the values of the first reply. After any other it is an error.
    const bool mayStayAway = written == instruction::none || written == instruction::init;
    AdapterReply reply;
    const auto read = readUsbReply(reply, mayStayAway ? optionalReplyTimeout : instructionTimeout);
    if (read != UsbStatus::ok) return mayStayAway ? Result::Ok : readFailure(read);
    if (!reply.hasValues(1)) return Result::MasterCommFailed;
    takeValues(reply, {&reported, 1}, status);
    return Result::Ok;
}

Result LegacyBissHandle::WriteUsbRegisterValues(std::span<const RegisterPair> pairs) {
    std::vector<std::uint8_t> reported(pairs.size());
    std::uint8_t status = 0;
    return WriteUsbRegisters(pairs, reported, status);
}

// Writes BREAK when abort is set, otherwise the empty instruction. The write alone decides the
// result.
Result LegacyBissHandle::WriteUsbInstruction(bool noWait, bool abort) {
    const RegisterPair pair{reg::instruction, abort ? instruction::BREAK : instruction::none};
    std::uint8_t reported = 0;
    std::uint8_t status = 0;
    if (auto result = WriteUsbRegisters({&pair, 1}, {&reported, 1}, status); failed(result)) return result;

    // What the adapter still has to say is read only so that the next request does not find it.
    AdapterReply reply;
    if (noWait) {
        // Without waiting, at most one more reply is read, and none when EOT shows that the master
        // has finished.
        if ((status & status_bit::EOT) == 0) readUsbReply(reply);
    } else if (readUsbReply(reply) == UsbStatus::ok) {
        // Together with the read before it this takes up to seven replies, fewer when a
        // confirmation comes earlier.
        readUntilConfirmed(reply, furtherConfirmationReads);
    }
    return Result::Ok;
}

}  // namespace legacy
