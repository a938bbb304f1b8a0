// Single-cycle data: one frame on demand, or a run of automatic frames.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "master/kv2/controller_interface.h"
#include "master/kv2/fields.h"
#include "master/kv2/frame_decoder.h"
#include "master/kv2/milliseconds.h"
#include "platform/timing.h"

namespace biss::master {
namespace {

using namespace kv2;
using std::chrono::microseconds;
using std::chrono::steady_clock;

/// The read request itself takes longer than this.
constexpr microseconds negligibleSleep(10);
constexpr int frameReadAttempts = 2;

// Time already spent since `start` counts: of 500 microseconds, 200 used up by the write leave 300
// to sleep. A negative rest means no sleep.
void sleepForRestOf(double seconds, steady_clock::time_point start) {
    const microseconds total(static_cast<std::int64_t>(seconds * std::micro::den));
    const auto rest = total - std::chrono::duration_cast<microseconds>(steady_clock::now() - start);
    if (rest > negligibleSleep) platform::sleepFor(rest);
}

/// All frames but the first.
void decodeRun(const FrameDecoder& decoder, const Kv2::ControllerInterface::FrameRun& images,
               const Master::FrameSink& sink) {
    SingleCycleDataFrame frame;
    for (std::size_t i = 1; i < images.size(); ++i) {
        const chip::RegisterMap image = images[i];
        const std::uint8_t status = image.valueOrZero(statusRegister);
        // `requireGoodFrames` tests this bit as well, but would report it as CommunicationFailed,
        // so the test for the frame rate must come first.
        if (!isSet(Field::nAGSERR, status)) throw exception::FrameRateFail();
        requireGoodFrames(status);
        decoder.decode(image, frame);
        // The sink gets the same object each time and must copy what it wants to keep. Frames
        // before a bad one have already been delivered when the exception is thrown.
        sink(frame);
    }
}

}  // namespace

FrameDecoder Kv2::frameDecoder() const {
    FrameDecoder decoder;
    for (const auto& channel : dataChannels_) {
        if (channel.length != 0) decoder.addChannel(channel, channelSlotCount(channel), softwareCrc(channel));
    }
    return decoder;
}

SingleCycleDataFrame Kv2::decodeFrame(const chip::RegisterMap& image) const {
    SingleCycleDataFrame frame;
    // The decoder follows the present `dataChannels_`, while the registers read follow the slots
    // last configured. After a change to the channels, `configureDataChannels` must run before the
    // next frame.
    frameDecoder().decode(image, frame);
    return frame;
}

SingleCycleDataFrame Kv2::readSingleCycleData() {
    // Chosen before anything is written, so a CDM that cannot be sent fails without starting a
    // frame.
    const Instruction instruction = instructionFor(cdmOfNextSensorFrame());
    const auto start = steady_clock::now();
    writeParameter(Field::INSTR, instruction);

    std::vector<std::uint8_t> addresses = singleCycleDataRegisters();
    addresses.push_back(addressOf(Field::INSTR));
    if (!pendingFlows_.empty()) addresses.push_back(addressOf(Field::CDS1));
    sleepForRestOf(frameSequenceTime(1), start);
    const chip::RegisterMap image = readFinishedFrame(addresses);

    // The queued access gets its CDS before decoding, so a decoding failure does not cost it the
    // bit.
    if (!pendingFlows_.empty()) stepPendingFlowOrDropIt(isSet(Field::CDS1, image));
    return decodeFrame(image);
}

chip::RegisterMap Kv2::readFinishedFrame(const std::vector<std::uint8_t>& addresses) {
    for (int attempt = 0; attempt < frameReadAttempts; ++attempt) {
        chip::RegisterMap image = controller_->readRegisters(addresses);
        // A master that has failed reads all zeros, which would pass for a finished frame without a CRC.
        if (Field::INSTR.readFrom(image) == 0 && image.valueOrZero(statusRegister) != 0) return image;
    }
    stopMaster();
    throw instructionTimeout();
}

std::vector<SingleCycleDataFrame> Kv2::readSingleCycleDataFrames(std::uint32_t count) {
    std::vector<SingleCycleDataFrame> frames;
    visitSingleCycleDataFrames(count, [&](const SingleCycleDataFrame& frame) { frames.push_back(frame); });
    return frames;
}

void Kv2::visitSingleCycleDataFrames(std::uint32_t count, const FrameSink& sink) {
    if (frameRate() == 0) throw exception::FrameRateFail();
    // Only the oldest queued access is completed; others stay in the queue during the run.
    finishPendingFlow();
    startFrameSequence();
    const double period = framePeriod();

    // The run's first frame is dropped.
    const std::uint32_t runLength = std::min(count, std::numeric_limits<std::uint32_t>::max() - 1) + 1;
    // For 999 wanted frames at 1 kHz, 1000 frames last 1000 ms, and the standard wait makes it
    // 1100 ms. Capping `count` before adding 1 keeps the largest value from wrapping to 0.
    const std::uint32_t extraMs =
        wholeMilliseconds(std::round(runLength * period * millisecondsPerSecond) + standardWaitMs);
    try {
        const auto images =
            controller_->readPackagesFromAdapter(singleCycleDataRegisters(), runLength, period, extraMs);
        // The sequence ends before decoding, so a slow sink does not keep the master sending
        // frames.
        stopFrameSequence();
        decodeRun(frameDecoder(), images, sink);
    } catch (...) {
        // An exception from the sink ends up here too. If aborting fails with a standard
        // exception, that one is swallowed and the first is rethrown.
        try {
            abortFrameSequence(Recovery::stopAndInit);
        } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): the first failure says more
        }
        throw;
    }
}

void Kv2::startFrameSequence() {
    try {
        writeParameter(Field::AGS, 1);
    } catch (const communication_interface::Exception&) {
        abortFrameSequence(Recovery::stop);
        throw exception::CommunicationFailed("starting AGS fail");
    }
}

// When AGS cannot be cleared, the connection is renewed and the master initialised before a second
// try. A failure of that reaches the caller.
void Kv2::stopFrameSequence() {
    try {
        writeParameter(Field::AGS, 0);
    } catch (...) {
        // An adapter that is still sending frames may not get round to the request.
        controller_->reconnect();
        initialize();
        writeParameter(Field::AGS, 0);
    }
}

}  // namespace biss::master
