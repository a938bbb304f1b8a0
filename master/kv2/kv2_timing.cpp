// Clocks, frame rates and the time that frames take.

#include "master/kv2/controller_interface.h"
#include "master/kv2/fields.h"
#include "master/kv2/milliseconds.h"
#include "protocol/crc.h"

namespace biss::master {
namespace {

using namespace kv2;
using Row = chip::ParameterValueMap<std::uint8_t>::Range;

/// The pause between two frames, in which the slaves time out.
constexpr double framePause = 40e-6;
constexpr std::uint32_t frameOverheadBits = 5;

Row constantRow(std::uint8_t first, std::uint8_t last, double value) {
    return {first, last, [=](std::uint8_t) { return value; }, [=](double) { return first; }};
}

}  // namespace

const chip::ParameterValueMap<std::uint8_t> Kv2::masterClockTable{
    chip::dividingRow(0, 15, 10e6, -1),
    constantRow(17, 17, 500e3),
    chip::dividingRow(18, 31, 1e6, 15),
};

const chip::ParameterValueMap<std::uint8_t> Kv2::frameRateTable{
    chip::dividingRow(0, 123, 1e6, -1),
    constantRow(124, 124, fastestFrameRate),
    constantRow(125, 127, 0),
    chip::dividingRow(128, 255, 32e3, 127),
};

const chip::ParameterValueMap<std::uint8_t> Kv2::divisorTable{chip::doublingRow(7)};

void Kv2::setMasterClock(double hertz) {
    masterClockCode_ = supportedMasterClockCode(masterClockTable, hertz);
    writeClockCodes();
}

double Kv2::masterClock() const {
    return masterClockTable.toPhysical(masterClockCode_);
}

double Kv2::nearestMasterClock(double hertz) const {
    return masterClockTable.nearest(hertz);
}

bool Kv2::checkMasterClock(double hertz) const {
    return lookUpOnly(masterClockTable, hertz);
}

void Kv2::setFrameRate(double hertz) {
    frameRateCode_ = supportedFrameRateCode(frameRateTable, hertz);
    writeParameter(Field::FREQAGS, frameRateCode_);
}

double Kv2::frameRate() const {
    return frameRateTable.toPhysical(frameRateCode_);
}

double Kv2::nearestFrameRate(double hertz) const {
    return frameRateTable.nearest(hertz);
}

bool Kv2::checkFrameRateStop() const {
    return lookUpOnly(frameRateTable, 0);
}

bool Kv2::checkFrameRate(double hertz) const {
    return lookUpOnly(frameRateTable, hertz);
}

void Kv2::setBissBRegisterCommunicationClockDivisor(double divisor) {
    divisorCode_ = supportedDivisorCode(divisorTable, divisor);
    writeClockCodes();
}

double Kv2::bissBRegisterCommunicationClockDivisor() const {
    return divisorTable.toPhysical(divisorCode_);
}

double Kv2::nearestBissBRegisterCommunicationClockDivisor(double divisor) const {
    return divisorTable.nearest(divisor);
}

bool Kv2::checkBissBRegisterCommunicationClockDivisor(double divisor) const {
    return lookUpOnly(divisorTable, divisor);
}

void Kv2::writeClockCodes() {
    chip::RegisterMap image;
    Field::FREQR.writeTo(image, divisorCode_);
    Field::FREQS.writeTo(image, masterClockCode_);
    controller_->writeRegisters(image);
}

double Kv2::frameDuration() const {
    double bits = frameOverheadBits;
    for (const auto& channel : dataChannels_) bits += 1.0 + channel.length + crcWidth(channel.crcPolynomial);
    return bits / masterClock();
}

double Kv2::frameSequenceTime(std::uint32_t frames) const {
    if (frames == 0) return 0;
    const double oneFrame = frameDuration() + framePause;
    if (frames == 1) return oneFrame;
    const double rate = frameRate();
    if (rate == 0) throw exception::ConfigurationFail();
    return rate == fastestFrameRate ? frames * oneFrame : oneFrame + (frames - 1) / rate;
}

double Kv2::framePeriod() const {
    const double rate = frameRate();
    if (rate == fastestFrameRate) return frameSequenceTime(1);
    // Both sides are rounded to double first: a frame may fill its period exactly.
    const volatile double period = 1 / rate;
    const volatile double duration = frameDuration();
    if (duration > period) throw exception::FrameRateFail();
    return period;
}

std::uint32_t Kv2::waitLimitFor(std::uint32_t frames) const {
    return wholeMilliseconds(frameSequenceTime(frames) * millisecondsPerSecond + standardWaitMs);
}

}  // namespace biss::master
