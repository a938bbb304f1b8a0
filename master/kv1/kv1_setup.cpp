/*
 * Sets up the master chip and gives the rest of the driver its register access and its waits. The
 * setters turn physical values into codes by way of the tables, remember them and write them, so
 * the getters need no traffic. Frame reading relies on the layout from `configureDataChannels`,
 * which has to run again after the channels or the protocol change. Waits poll a field until a
 * deadline, and `writeBreak` stops the master when one runs out.
 */
#include <array>
#include <chrono>
#include <stdexcept>
#include <string>

#include "master/kv1/kv1.h"
#include "master/kv1/parameter_map.h"
#include "master/kv1/registers.h"
#include "platform/timing.h"

namespace biss::master {
namespace {

using Map = Kv1ParameterMap;
using Table = chip::ParameterValueMap<>;

constexpr double defaultMasterClock = 2'000'000;
constexpr double defaultFrameRate = 1000;

}  // namespace

// Code 0x10 is in neither range, so the rows leave a gap between 0x0F and 0x11.
const Table Kv1::masterClockTable{
    chip::dividingRow(0x00, 0x0F, 10'000'000, -1),
    chip::dividingRow(0x11, 0x11, 1'000'000, 15),
    chip::dividingRow(0x12, 0x1F, 1'000'000, 15),
};

const Table Kv1::frameRateTable{
    chip::dividingRow(0x00, 0x7F, 1'000'000, -1),
    chip::dividingRow(0x80, 0xFF, 32'000, 127),
};

const Table Kv1::divisorTable{chip::doublingRow(7)};

const std::set<Master::PhysicalInterface> Kv1::supportedPhysicalInterfaceSet{PhysicalInterface::ttl,
                                                                             PhysicalInterface::rs422};

const std::map<std::uint32_t, std::uint8_t> Kv1::supportedCrcPolynomialMap;

// The protocol has to come before the register communication: BiSS C register communication is
// refused as long as `protocol_` is BiSS B.
void Kv1::setDefaults() {
    setMasterClock(defaultMasterClock);
    setFrameRate(defaultFrameRate);
    setProtocol(Protocol::bissC);
    setRegisterCommunicationProtocol(RegisterCommunicationProtocol::bissC);
}

void Kv1::initialize() {
    registerCommunication_->initialize();
    configureDataChannels();
}

// All fifteen passes run even if the first succeeds. A communication error is forgiven in the
// first pass only; a later one ends in a `Timeout`, as does an EOT that stays away for 1000 ms in
// any pass.
void Kv1::breakAndReinitialize() {
    writeBreak();
    if (readEot() != 0) writeBreak();

    constexpr int passes = 15;
    for (int pass = 0; pass < passes; ++pass) {
        try {
            initialize();
        } catch (const communication_interface::Exception&) {
            writeBreak();
            if (pass > 0) throw exception::Timeout();
        }
        breakOnTimeout([this] { waitForEot(); }, exception::Timeout());
    }
}

double Kv1::measureInitDelay() {
    writeParameter(Map::INIT, 1);
    // Only the low byte of the field is the count. Count times clocks per count, divided by the
    // clock in hertz, gives seconds: at 2 MHz each clock adds 0.5 µs.
    return static_cast<std::uint8_t>(readParameter(Map::SCDATA1)) * clocksPerDelayCount / masterClock();
}

void Kv1::configureDataChannels() {
    const kv1::ChannelSettings settings = kv1::layOutChannels(dataChannels_, protocol_);
    registerCommunication_->writeRegisters(kv1::settingsImage(settings));
    // Kept only once the write has succeeded, because `readSingleCycleData` takes its register
    // addresses from here and they must fit the layout in the chip.
    channelSettings_ = settings;
}

// The two share a register.
void Kv1::writeClockCodes() {
    // Fields left out of an image are written as 0, so setting one code alone would wipe the
    // other. Both setters therefore come through here with both remembered codes.
    registerCommunication_->writeRegisters(
        kv1::imageOf({{Map::FREQR, divisorCode_}, {Map::FREQS, masterClockCode_}}));
}

void Kv1::setMasterClock(double hertz) {
    masterClockCode_ = supportedMasterClockCode(masterClockTable, hertz);
    writeClockCodes();
}

double Kv1::masterClock() const {
    return masterClockTable.toPhysical(masterClockCode_);
}

double Kv1::nearestMasterClock(double hertz) const {
    return masterClockTable.nearest(hertz);
}

bool Kv1::checkMasterClock(double hertz) const {
    return lookUpOnly(masterClockTable, hertz);
}

void Kv1::setFrameRate(double hertz) {
    frameRateCode_ = supportedFrameRateCode(frameRateTable, hertz);
    writeParameter(Map::FREQAGS, frameRateCode_);
}

double Kv1::frameRate() const {
    return frameRateTable.toPhysical(frameRateCode_);
}

double Kv1::nearestFrameRate(double hertz) const {
    return frameRateTable.nearest(hertz);
}

bool Kv1::checkFrameRateStop() const {
    return lookUpOnly(frameRateTable, 0);
}

bool Kv1::checkFrameRate(double hertz) const {
    return lookUpOnly(frameRateTable, hertz);
}

void Kv1::setBissBRegisterCommunicationClockDivisor(double divisor) {
    divisorCode_ = supportedDivisorCode(divisorTable, divisor);
    writeClockCodes();
}

double Kv1::bissBRegisterCommunicationClockDivisor() const {
    return divisorTable.toPhysical(divisorCode_);
}

double Kv1::nearestBissBRegisterCommunicationClockDivisor(double divisor) const {
    return divisorTable.nearest(divisor);
}

bool Kv1::checkBissBRegisterCommunicationClockDivisor(double divisor) const {
    return lookUpOnly(divisorTable, divisor);
}

// Both bits go out together, since a field left out would be cleared if it shares the register.
void Kv1::writeProtocolBits(bool bissC, bool ssi) {
    registerCommunication_->writeRegisters(kv1::imageOf({{Map::BISSMOD1, bissC}, {Map::SELSSI1, ssi}}));
}

// `setRegisterCommunicationProtocol` writes the same two bits, and the last call wins. Call it
// after this one: BiSS C frames with BiSS B register communication need BISSMOD1 at 0, while this
// method alone sets it to 1.
void Kv1::setProtocol(Protocol protocol) {
    switch (protocol) {
        case Protocol::bissC: writeProtocolBits(true, false); break;
        case Protocol::bissB: writeProtocolBits(false, false); break;
        case Protocol::ssi: writeProtocolBits(true, true); break;
    }
    protocol_ = protocol;
}

void Kv1::setRegisterCommunicationProtocol(RegisterCommunicationProtocol protocol) {
    const bool bissC = protocol == RegisterCommunicationProtocol::bissC;
    // BiSS C register communication goes with BiSS C and SSI frames; BiSS B goes with all three
    // protocols. Any other value is refused before the queue or the chip is touched.
    const bool supported =
        bissC ? protocol_ != Protocol::bissB : protocol == RegisterCommunicationProtocol::bissB;
    if (!supported) throw exception::ProtocolNotSupported();
    // The queued access goes on in the frames that it has begun in.
    if (protocol != registerCommunicationProtocol_) runFrontFlow();
    writeProtocolBits(bissC, protocol_ == Protocol::ssi);
    registerCommunicationProtocol_ = protocol;
}

void Kv1::setPhysicalInterface(PhysicalInterface physicalInterface) {
    requireSupported(physicalInterface);
    // Only remembered; no register is written for it.
    physicalInterface_ = physicalInterface;
}

void Kv1::writeMasterRegister(std::uint8_t address, std::uint8_t value) {
    registerCommunication_->writeRegisters(chip::RegisterMap{chip::RegisterMap::Entry{address, value}});
}

void Kv1::writeMasterRegisters(const chip::RegisterValues& values) {
    registerCommunication_->writeRegisters(chip::RegisterMap(values));
}

std::uint8_t Kv1::readMasterRegister(std::uint8_t address) {
    return registerCommunication_->readRegisters({address}).at(address);
}

chip::RegisterValues Kv1::readMasterRegisters(std::uint8_t address, std::uint32_t count) {
    return registerCommunication_->readRegisters(masterRegisterAddresses(address, count)).toValues();
}

void Kv1::writeParameter(const chip::Parameter& parameter, std::uint64_t value) {
    registerCommunication_->writeRegisters(kv1::imageOf({{parameter, value}}));
}

// Reads all registers that the parameter spans in one request, then extracts the field from them.
std::uint64_t Kv1::readParameter(const chip::Parameter& parameter) {
    return parameter.readFrom(registerCommunication_->readRegisters(parameter.registerAddresses()));
}

void Kv1::waitForParameter(const chip::Parameter& parameter, std::uint64_t value,
                           std::uint32_t timeoutMilliseconds, std::uint32_t pollMilliseconds) {
    const platform::Deadline deadline(std::chrono::milliseconds{timeoutMilliseconds});
    // The field is read before the deadline is looked at, so a value that is already there
    // succeeds whatever the timeout. With a poll time of 0 the next reading follows without a
    // pause.
    while (readParameter(parameter) != value) {
        if (deadline.passed()) throw WaitForParameterTimeout();
        platform::sleepFor(std::chrono::milliseconds{pollMilliseconds});
    }
}

std::uint64_t Kv1::readEot() {
    return readParameter(Map::EOT);
}

void Kv1::waitForEot() {
    waitForParameter(Map::EOT, 1, instructionTimeoutMilliseconds);
}

// Each of the two waits has its own limit of 1000 ms, so a failing frame can take about two
// seconds to be noticed.
void Kv1::waitForFrame(const chip::Parameter& instruction) {
    waitForParameter(instruction, 0, instructionTimeoutMilliseconds);
    waitForEot();
}

// Leaves the queued accesses and `controlFrameOpen_` as they are; a caller that has lost a control
// bit must see to them itself.
void Kv1::writeBreak() {
    writeParameter(Map::BREAK, 1);
}

}  // namespace biss::master
