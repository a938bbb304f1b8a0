/*
 * Turns register images and address lists into KV1 frames, sends them through slave_ and rebuilds
 * images from the replies. One constructor sets up the SPI bus on the adapter, the other borrows a
 * ready slave, and the other methods work the same way with either. Repeated reads poll the status
 * for the end of a frame before each round.
 */
#include "master/kv1/mpsse_register_communication.h"

#include <chrono>

#include "platform/timing.h"
#include "protocol/exceptions.h"

namespace biss::master {
namespace {

constexpr std::int32_t chipSelectLine = 3;

// The adapter's two control lines, and the levels at which they are held.
constexpr std::int32_t highControlLine = 4;
constexpr std::int32_t lowControlLine = 9;

constexpr double spiClock = 6'000'000;

constexpr std::uint8_t breakInstruction = 0x80;
constexpr std::uint8_t endOfTransmission = 0x01;
constexpr std::chrono::seconds frameEndLimit{1};

// Images are joined in order and not merged, so a register that occurs in two images is written
// twice, first with the earlier value.
kv1::Frames sequenceFrames(const std::vector<chip::RegisterMap>& images) {
    kv1::Frames frames;
    for (const auto& image : images) kv1::append(frames, kv1::writeFrames(image));
    return frames;
}

}  // namespace

FtdiMpsseKv1RegisterCommunication::FtdiMpsseKv1RegisterCommunication(usb::FtdiMPSSE* device) {
    usb::FtdiMPSSEPin(device, highControlLine).drive(true);
    usb::FtdiMPSSEPin(device, lowControlLine).drive(false);

    spiMode_ = std::make_unique<usb::FtdiMPSSESpiMode>(device);
    // Kept in a member, unlike the temporary control pins above, because createSlave gets the pin
    // only as a raw pointer.
    chipSelectPin_ = std::make_unique<usb::FtdiMPSSEPin>(device, chipSelectLine);
    chipSelectPin_->setOutput(true);
    slave_ = spiMode_->createSlave(chipSelectPin_.get());
    slave_->setMasterClock(spiClock).setChipSelectIdleLevel(1).setMode(spi::mode0);
}

void FtdiMpsseKv1RegisterCommunication::initialize() {
    writeInstruction(breakInstruction);
}

void FtdiMpsseKv1RegisterCommunication::writeRegisters(const chip::RegisterMap& image) {
    if (!image.empty()) slave_->transferSequenceAtRate(kv1::writeFrames(image), spi::backToBack);
}

chip::RegisterMap FtdiMpsseKv1RegisterCommunication::readRegisters(const Addresses& addresses) {
    if (addresses.empty()) return {};
    const kv1::Frames frames = kv1::readFrames(kv1::sortedWithoutRepeats(addresses));
    return kv1::imageFromReplies(frames, slave_->transferSequenceAtRate(frames, spi::backToBack));
}

// Each call has its own time limit. The status is read before the deadline is checked, so a frame
// that has already ended passes at once.
void FtdiMpsseKv1RegisterCommunication::waitForFrameEnd() {
    const platform::Deadline deadline(frameEndLimit);
    while ((readStatus() & endOfTransmission) == 0) {
        if (deadline.passed()) throw exception::Timeout();
    }
}

// The time limit applies to each round, not to the whole call, and a timeout discards the images
// gathered so far. A count of 0 returns an empty list without touching the bus.
std::vector<chip::RegisterMap> FtdiMpsseKv1RegisterCommunication::readRegistersRepeated(
    const Addresses& addresses, std::uint32_t count) {
    std::vector<chip::RegisterMap> images;
    while (images.size() < count) {
        waitForFrameEnd();
        images.push_back(readRegisters(addresses));
    }
    return images;
}

void FtdiMpsseKv1RegisterCommunication::writeRegisterSequence(const std::vector<chip::RegisterMap>& images) {
    if (!images.empty()) slave_->writeSequence(sequenceFrames(images));
}

void FtdiMpsseKv1RegisterCommunication::writeRegisterSequenceTimed(
    const std::vector<chip::RegisterMap>& images, double interval) {
    // The slave takes a rate instead of a period: 0.002 seconds become 500 per second.
    if (!images.empty()) slave_->writeSequenceAtRate(sequenceFrames(images), 1 / interval);
}

std::uint8_t FtdiMpsseKv1RegisterCommunication::readStatus() {
    // The second byte only clocks the status in, so the answer is at index 1.
    return slave_->transfer({kv1::statusOpcode, 0}, true).at(1);
}

void FtdiMpsseKv1RegisterCommunication::writeInstruction(std::uint8_t instruction) {
    slave_->transfer({kv1::instructionOpcode, instruction}, true);
}

void FtdiMpsseKv1RegisterCommunication::writeRegisterBlock(std::uint8_t start, const kv1::Bytes& data) {
    slave_->transfer(kv1::writeDataTransfer(start, data), true);
}

kv1::Bytes FtdiMpsseKv1RegisterCommunication::readRegisterBlock(std::uint8_t start, std::uint32_t count) {
    const kv1::Bytes frame = kv1::readDataTransfer(start, count);
    const kv1::Bytes reply = slave_->transfer(frame, true);
    // This is a view into the local reply, so the bytes are copied out before the reply goes away.
    const kv1::ByteView data = kv1::replyData(frame, reply);
    return {data.begin(), data.end()};
}

}  // namespace biss::master
