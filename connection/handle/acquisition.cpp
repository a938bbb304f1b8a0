#include <memory>
#include <stdexcept>
#include <utility>

#include "connection/handle/biss_handle.h"
#include "connection/handle/failure_translation.h"
#include "protocol/exceptions.h"
#include "protocol/rv_exception.h"

namespace biss_7lx {
namespace {

constexpr Translation readFailures[] = {
    translate<biss::exception::FrameRateFail, rivo::AgsFailed>(),
    translate<biss::exception::CommunicationFailed, rivo::Timeout>(),
    translate<usb::exception::CommunicationFailed, rivo::UsbError>(),
    translate<communication_interface::Exception, rivo::CommFailed>(),
};

/// A `numbered` run is whole when each frame has the number of the one before plus 1; another run, whose
/// numbers may all be 0, when its ends are not too far apart.
void checkNoFrameIsMissing(const std::vector<std::uint32_t>& counters, std::uint32_t count, bool numbered) {
    if (counters.size() < count) throw std::out_of_range("fewer frames received than requested");

    const std::uint32_t distance = counters.back() - counters.front();
    bool lost = distance >= count;
    // The ends alone miss a spoilt number in between.
    for (std::size_t i = 1; numbered && !lost && i < count; ++i) lost = counters[i] - counters[i - 1] != 1;
    if (!lost) return;

    // A spoilt number between ends that do not tell a loss counts as one lost frame.
    const std::uint32_t missing = distance >= count ? distance + 1 - count : 1;
    throw rivo::UsbDataLoss("During the USB transfer " + std::to_string(missing) + " BiSS frames were lost");
}

}  // namespace

FrameWords BissHandle::ReadSCD(std::uint32_t& crcStatus, std::uint32_t mode, bool& registerDone) {
    requireInterface();
    if (mode > biss_api::scd_mode::withRegisterAccess) throw rivo::InvalidParameter();
    // One waits at a time, so that a host that polls for its access learns of that one.
    if (mode == biss_api::scd_mode::withRegisterAccess && !queuedAccess_.expired()) {
        throw rivo::InvalidParameter("A register access is still queued");
    }

    crcStatus = 0;
    const auto frame = translating(readFailures, [&] {
        if (mode == biss_api::scd_mode::withRegisterAccess) queueRegisterAccess();
        return master().readSingleCycleData();
    });

    FrameWords result{.count = frame.values.empty() ? 0 : comParams_.dataChannelCount.get(),
                      .counter = frame.headerWord};
    // A channel without CRC always passes its check; only the master's error flag tells that no slave
    // answered, and the data memory may still hold an earlier frame.
    bool allGood = true;
    for (std::uint32_t channel = 0; channel < result.count; ++channel) {
        const auto& value = frame.values.at(channel);
        result.words[channel] = frameConfig_.grayRange(channel).decode(value.data.word(0));
        if (value.crcOk) crcStatus = 1U << channel;
        allGood &= value.crcOk && !value.error;
    }

    scdBuffer_ = ScdBuffer{1};
    scdBuffer_.append(frame);
    if (!allGood) throw rivo::CommFailed();
    // A failed call reports nothing: an access done in its frame is reported by the next call that succeeds.
    registerDone = std::exchange(registerAccessDone_, false);
    return result;
}

void BissHandle::queueRegisterAccess() {
    const auto slave = static_cast<std::uint8_t>(comParams_.scdRegisterSlave.get());
    const auto address = static_cast<std::uint8_t>(comParams_.scdRegisterAddress.get());
    // A host polls until the access that it queues is done, so an earlier one is no longer news.
    registerAccessDone_ = false;
    // The master holds the completion, and with it the token, until the access has ended or is dropped.
    auto token = std::make_shared<bool>();
    queuedAccess_ = token;

    if (comParams_.scdRegisterWrite.get() != 0) {
        const Bytes data{static_cast<std::uint8_t>(comParams_.scdRegisterData.get())};
        master().startAsynchronousWriteSlaveRegisters(
            slave, address, data, [this, token](std::uint32_t) { registerAccessDone_ = true; });
    } else {
        master().startAsynchronousReadSlaveRegisters(slave, address, 1, [this, token](const Bytes& bytes) {
            registerAccessDone_ = true;
            if (!bytes.empty()) comParams_.scdRegisterData.set(bytes.front());
        });
    }
}

void BissHandle::ReadSCDFrames(std::uint32_t count, ChannelWords& run) {
    requireInterface();
    if (count == 0 || comParams_.dataChannelCount.get() == 0) throw rivo::InvalidParameter();

    setFrameRate(comParams_.frameRate);
    master().configureDataChannels();
    // The memory of the last run is given back before the next is collected.
    scdBuffer_ = ScdBuffer{};
    scdBuffer_ = translating(readFailures, [&] {
        ScdBuffer frames{count};
        master().visitSingleCycleDataFrames(count, [&](const auto& frame) { frames.append(frame); });
        return frames;
    });

    run = channelWords(scdBuffer_.size(), 0);
    if (!scdBuffer_.allCrcsOk()) throw rivo::CommFailed("Invalid CRC");
    if (scdBuffer_.anyFlagged()) throw rivo::CommFailed("The master flagged a data error");
    checkNoFrameIsMissing(run.counters, count, adapter_->numbersFrames);
}

}  // namespace biss_7lx
