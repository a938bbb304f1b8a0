// Clocks, frame rates and the time that frames take.

#include <cmath>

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

/// Rounds half up. No code is above 255, so that limit also serves infinity.
std::uint64_t nearestCode(double code) {
    return code > 0 ? static_cast<std::uint64_t>(std::fmin(std::floor(code + 0.5), 255)) : 0;
}

/// Codes that divide `base` by code + `offset`.
Row dividerRow(std::uint8_t first, std::uint8_t last, double base, int offset) {
    return {first, last, [=](std::uint8_t code) { return base / (code + offset); },
            [=](double hertz) { return nearestCode(base / hertz - offset); }};
}

Row constantRow(std::uint8_t first, std::uint8_t last, double value) {
    return {first, last, [=](std::uint8_t) { return value; }, [=](double) { return first; }};
}

/// The check operations only prove that the table can be searched.
bool lookUp(const chip::ParameterValueMap<std::uint8_t>& table, double value) {
    table.toRaw(value);
    return false;
}

}  // namespace

const chip::ParameterValueMap<std::uint8_t> Kv2::masterClockTable{
    dividerRow(0, 15, 10e6, 1),
    constantRow(17, 17, 500e3),
    dividerRow(18, 31, 1e6, -15),
};

const chip::ParameterValueMap<std::uint8_t> Kv2::frameRateTable{
    dividerRow(0, 123, 1e6, 1),
    constantRow(124, 124, fastestFrameRate),
    constantRow(125, 127, 0),
    dividerRow(128, 255, 32e3, -127),
};

const chip::ParameterValueMap<std::uint8_t> Kv2::divisorTable{
    Row{0, 7, [](std::uint8_t code) { return std::ldexp(2.0, code); },
        [](double divisor) { return nearestCode(std::log2(divisor) - 1); }},
};

void Kv2::setMasterClock(double hertz) {
    masterClockCode_ = masterClockTable.toSupportedRaw(hertz, "setMasterClock frequency not supported");
    writeClockCodes();
}

double Kv2::masterClock() const {
    return masterClockTable.toPhysical(masterClockCode_);
}

double Kv2::nearestMasterClock(double hertz) const {
    return masterClockTable.nearest(hertz);
}

bool Kv2::checkMasterClock(double hertz) const {
    return lookUp(masterClockTable, hertz);
}

void Kv2::setFrameRate(double hertz) {
    frameRateCode_ = std::isfinite(hertz)
                         ? frameRateTable.toSupportedRaw(hertz, "setFrameRate frequency not supported")
                         : frameRateTable.toRaw(hertz);
    writeParameter(Field::FREQAGS, frameRateCode_);
}

double Kv2::frameRate() const {
    return frameRateTable.toPhysical(frameRateCode_);
}

double Kv2::nearestFrameRate(double hertz) const {
    return frameRateTable.nearest(hertz);
}

bool Kv2::checkFrameRateStop() const {
    return lookUp(frameRateTable, 0);
}

bool Kv2::checkFrameRate(double hertz) const {
    return lookUp(frameRateTable, hertz);
}

void Kv2::setBissBRegisterCommunicationClockDivisor(double divisor) {
    divisorCode_ = divisorTable.toSupportedRaw(
        divisor, "setBissBRegisterCommunicationClockDivisor masterClock divisor not supported");
    writeClockCodes();
}

double Kv2::bissBRegisterCommunicationClockDivisor() const {
    return divisorTable.toPhysical(divisorCode_);
}

double Kv2::nearestBissBRegisterCommunicationClockDivisor(double divisor) const {
    return divisorTable.nearest(divisor);
}

bool Kv2::checkBissBRegisterCommunicationClockDivisor(double divisor) const {
    return lookUp(divisorTable, divisor);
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
    return wholeMilliseconds(frameSequenceTime(frames) * 1000 + standardWaitMs);
}

}  // namespace biss::master
