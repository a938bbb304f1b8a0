// The master's own registers, and waiting for them.

#include <chrono>

#include "master/kv2/controller_interface.h"
#include "master/kv2/fields.h"
#include "platform/timing.h"

namespace biss::master {

using namespace kv2;

void Kv2::writeMasterRegister(std::uint8_t address, std::uint8_t value) {
    controller_->writeRegisters({{address, value}});
}

void Kv2::writeMasterRegisters(const chip::RegisterValues& values) {
    controller_->writeRegisters(chip::RegisterMap(values));
}

std::uint8_t Kv2::readMasterRegister(std::uint8_t address) {
    return controller_->readRegisters({address}).at(address);
}

chip::RegisterValues Kv2::readMasterRegisters(std::uint8_t address, std::uint32_t count) {
    return controller_->readRegisters(masterRegisterAddresses(address, count)).toValues();
}

void Kv2::writeParameter(const chip::Parameter& parameter, std::uint64_t value) {
    chip::RegisterMap image;
    parameter.writeTo(image, value);
    controller_->writeRegisters(image);
}

std::uint64_t Kv2::readParameter(const chip::Parameter& parameter) {
    return parameter.readFrom(controller_->readRegisters(parameter.registerAddresses()));
}

void Kv2::stopMaster() {
    writeParameter(Field::BREAK, 1);
}

// AGS is cleared first, so that automatic frames are already off when BREAK is written. A write
// that throws skips those after it, and nothing here waits for INIT to clear.
void Kv2::abortFrameSequence(Recovery recovery) {
    writeParameter(Field::AGS, 0);
    stopMaster();
    if (recovery == Recovery::stopAndInit) writeParameter(Field::INIT, 1);
}

void Kv2::waitForInstrCleared(std::uint32_t limitMs) {
    // A pause of 0 makes the polls follow each other without a deliberate delay.
    waitForParameter(Field::INSTR, 0, limitMs, 0);
}

void Kv2::waitForInitCleared(std::uint32_t limitMs) {
    waitForParameter(Field::INIT, 0, limitMs, 0);
}

void Kv2::waitForEot() {
    waitForParameter(Field::EOT, 1, standardWaitMs, 0);
}

void Kv2::waitForParameter(const chip::Parameter& parameter, std::uint64_t expected, std::uint32_t limitMs,
                           std::uint32_t pauseMs) {
    const platform::Deadline deadline{std::chrono::milliseconds(limitMs)};
    // The value is read before the deadline is checked, so a limit of 0 still gets one read, and a
    // value that arrives late is accepted if the last read sees it. The wait can overrun its limit
    // by a pause and a read: with a limit of 100 ms and a pause of 30 ms, a sleep begun at 90 ms
    // leads to another read at about 120 ms.
    while (readParameter(parameter) != expected) {
        if (deadline.passed()) throw WaitForParameterTimeout();
        platform::sleepFor(std::chrono::milliseconds(pauseMs));
    }
}

}  // namespace biss::master
