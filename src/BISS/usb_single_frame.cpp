/*
 * Runs one frame and fetches its channel data through the USB adapter. RequestUsbFrame starts the
 * frame and waits for its end, while ReadUsbScdBlock sends an instruction together with the
 * channel addresses and sorts the confirmed reply into one block per channel. Both judge the
 * status that arrives with the reply; after a bad one the block read also finds out which slaves
 * were valid. In SSI write mode the block read breaks off the running instruction first and
 * returns no channel data.
 */
#include "src/BISS/channel_format.h"
#include "src/BISS/legacy_biss_handle.h"
#include "src/BISS/master_steps.h"
#include "src/usb/frame_package.h"

namespace legacy {
namespace {

constexpr int furtherConfirmationReads = 5;

/// A channel without data takes one byte too.
std::vector<std::uint32_t> bytesPerChannel(const LegacySlaveImage& parameters, const LongChannel& longChannel,
                                           std::uint32_t channels) {
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        const ChannelFormat format{parameters, channel};
        // A channel without a length of its own may hold the CRC of a long channel before it. Its
        // size then comes from the excess bits, or these would not be fetched in full.
        const bool crcOnly = format.length == 0 && longChannel.holdsCrc(channel);
        const std::uint32_t bits = crcOnly ? longChannel.excess : format.deliveredBits();
        // No channel may reach beyond its block, as the next channel starts there.
        sizes.push_back(std::min(bytesFor(bits), bytesPerBlock));
    }
    return sizes;
}

// A good status means that all slaves are valid and saves a request. Otherwise the mask is read
// from the master and CommFailed is returned along with it, so the caller can still use the valid
// channels.
Result readValidMask(LegacyBissHandle& handle, std::uint8_t status, std::uint32_t& validMask) {
    if (isGoodStatus(status)) {
        validMask = allSlavesValidMask;
        return Result::Ok;
    }

    const std::array addresses{reg::slavesValidLow, reg::slavesValidHigh};
    std::array<std::uint8_t, 2> flags{};
    // The flags start at zero, and the result of this read is not looked at, as the call ends in
    // CommFailed in either case.
    handle.ReadUsbRegisterValues(addresses, flags);
    validMask = validMaskOf(flags[0], flags[1]);
    return Result::CommFailed;
}

}  // namespace

Result LegacyBissHandle::RequestUsbFrame() {
    const std::array<RegisterPair, 1> start{{{reg::instruction, instruction::init}}};
    if (auto result = sendUsbRequest(AdapterCommand::writeRegisters, start); failed(result)) return result;

    AdapterReply reply;
    if (auto read = readUsbReply(reply, packageTimeout); read != UsbStatus::ok) return readFailure(read);
    if (!reply.hasValues(1)) return Result::MasterCommFailed;

    std::uint8_t status = reply.status();
    // The frame is over only when EOT is set and the instruction register is back to none. If
    // either is missing, one more reply is due.
    if ((status & status_bit::EOT) == 0 || reply.value(0) != instruction::none) {
        if (auto result = awaitUsbFrameEnd(status); failed(result)) return result;
    }
    // On a KV3U interface the status of the frame does not count here; reaching the end is enough.
    return interfaceType_ == InterfaceType::kv3u || isGoodStatus(status) ? Result::Ok : Result::CommFailed;
}

// Takes the second reply, or asks the master directly when it does not come: a status register
// with EOT set then still counts as the end of the frame.
Result LegacyBissHandle::awaitUsbFrameEnd(std::uint8_t& status) {
    AdapterReply reply;
    const UsbStatus read = readUsbReply(reply);
    if (read == UsbStatus::timeout) {
        const bool known = !failed(ReadMasterRegisterFrom(reg::status, status, {}));
        return known && (status & status_bit::EOT) != 0 ? Result::Ok : Result::Timeout;
    }
    if (read != UsbStatus::ok || !reply.hasStatus()) return Result::MasterCommFailed;
    status = reply.status();
    return Result::Ok;
}

Result LegacyBissHandle::ReadUsbScdBlock(std::uint32_t channels, std::span<std::uint8_t> data,
                                         std::uint8_t& status, std::uint32_t& validMask,
                                         std::uint8_t instruction) {
    // The buffer needs a full block for each channel, however few bytes the channel uses.
    if (channels > channelCount || data.size() < channels * bytesPerBlock) return Result::InvalidParameter;

    const bool ssiWrite = parameters_.setting(ComParam::SsiWrite) != 0;
    if (ssiWrite) {
        // The parameter does not hide the namespace of the same name, because only namespaces and
        // types are looked up before a double colon.
        if (instruction == instruction::dataStart) instruction = instruction::GETSENS0;
        breakIntoSsi();
    }

    // In SSI write mode no channel sizes are passed on, so no channel bytes are requested.
    const auto sizes = bytesPerChannel(parameters_, longChannel_, ssiWrite ? 0 : channels);
    const auto request = scdRequest(instruction, sizes);
    if (auto result = sendUsbRequest(AdapterCommand::writeRegisters, request); failed(result)) return result;
    AdapterReply reply;
    if (auto result = awaitUsbConfirmation(reply); failed(result)) return result;
    if (!reply.hasValues(request.size())) return Result::MasterCommFailed;

    status = reply.status();
    // Here data and validMask stay as the caller left them.
    if (ssiWrite) return Result::Ok;
    // Bytes that were not requested read as zero, which matters for channels shorter than a block.
    std::ranges::fill(data.first(channels * bytesPerBlock), 0);
    // Pair 0 is the instruction and carries no data. The address of each other pair is also its
    // position in data.
    for (std::size_t pair = 1; pair < request.size(); ++pair) data[request[pair].address] = reply.value(pair);
    return readValidMask(*this, status, validMask);
}

// Switches to the SSI protocol and breaks off what is running. A reply that may follow is read and
// dropped so that it does not meet the next request; failures are ignored.
void LegacyBissHandle::breakIntoSsi() {
    const std::array<RegisterPair, 2> pairs{
        {{reg::protocolLow, field::protocolSsi}, {reg::instruction, instruction::BREAK}}};
    sendUsbRequest(AdapterCommand::writeRegisters, pairs);
    AdapterReply ignored;
    readUsbReply(ignored, optionalReplyTimeout);
}

// Takes up to six replies, the first and five more. A timeout among the later ones restarts the
// master, while a timeout of the first is only reported.
Result LegacyBissHandle::awaitUsbConfirmation(AdapterReply& reply) {
    if (auto first = readUsbReply(reply); first != UsbStatus::ok) return readFailure(first);

    const UsbStatus read = readUntilConfirmed(reply, furtherConfirmationReads);
    if (read == UsbStatus::timeout) return restartAfterTimeout(*this);
    return read == UsbStatus::ok && reply.isConfirmation() ? Result::Ok : Result::MasterCommFailed;
}

}  // namespace legacy
