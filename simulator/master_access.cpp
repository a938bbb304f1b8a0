/*
 * Carries out register accesses and commands within a single call. Control communication goes
 * frame by frame through a ControlMaster, which gets runFrame as its way to clock the line, while
 * a BiSS-B access moves bytes directly between the sensor and the registers. Both paths read the
 * request from the same registers, and a finished access goes through endAccess, which leaves its
 * result in state_.
 */
#include <algorithm>

#include "simulator/master.h"

namespace sim {

using Outcome = AccessResult::Outcome;

namespace {

// The count of finished bytes is the address offset as well as the result on failure. If the third
// byte is refused, the result says 2, and the first two stay transferred.
AccessResult transferByBissB(Sensor& sensor, int address, bool write, std::span<std::uint8_t> data) {
    int bytes = 0;
    for (std::uint8_t& byte : data) {
        if (write) {
            if (!sensor.writeByBissB(address + bytes, byte)) return {Outcome::refused, bytes};
        } else {
            const auto value = sensor.readByBissB(address + bytes);
            if (!value) return {Outcome::refused, bytes};
            byte = *value;
        }
        ++bytes;
    }
    return {Outcome::done, bytes};
}

}  // namespace

std::span<std::uint8_t> Master::accessData() {
    // The register holds the length less one and wraps at the limit: with 64 bytes, 0 gives 1
    // byte, 63 gives 64 and 64 gives 1 again. The span lies in registers_ itself, so bytes read
    // from a slave land there without a copy.
    return std::span(registers_).subspan(reg::registerData, stored(reg::byteCount) % maxAccessBytes() + 1);
}

int Master::accessSlaveId() const {
    return static_cast<int>((stored(reg::accessControl) >> reg::slaveIdShift) & lowBits(control::idBits));
}

int Master::accessAddress() const {
    return stored(reg::slaveAddress) & ~reg::writeAccess;
}

bool Master::accessWrites() const {
    return (stored(reg::slaveAddress) & reg::writeAccess) != 0;
}

void Master::runControlAccess() {
    // The frames of an access carry sensor data too, and a wrong CRC in any of them is reported with it.
    std::uint8_t errors = 0;
    const auto frame = [&](Cdm cdm) {
        const bool cds = runFrame(cdm);
        // Only an answered frame with a wrong CRC matches exactly, since an unanswered one has a
        // second error bit set. The error is kept here because the next frame overwrites
        // frameErrors.
        if (state_.frameErrors == reg::dataError) errors = reg::dataError;
        return cds;
    };
    // Runs no frame if enough frames with CDM 0 have already gone by. The loop ends because
    // endFrame counts up with each one.
    const auto awaitIdleSlaves = [&] {
        while (state_.framesWithCdm0 < control::idleFrames) runFrame(Cdm::zero);
    };

    ControlMaster engine(frame, protocol() == Protocol::ssi);
    const std::uint8_t request = stored(reg::accessControl);
    const auto code = static_cast<int>((request >> reg::commandShift) & lowBits(control::commandBits));
    awaitIdleSlaves();
    const AccessResult result =
        (request & reg::registerNotCommand) != 0
            ? engine.access(accessSlaveId(), accessAddress(), accessWrites(), accessData())
            : engine.command(stored(reg::registerData), code, (request & reg::checkAnswer) != 0);
    if (result.outcome == Outcome::refused) errors |= reg::delayError;
    // Must come before the closing idle frames, which replace the errors of the access's last
    // frame.
    if (result.outcome == Outcome::done) errors |= state_.frameErrors;
    awaitIdleSlaves();
    endAccess(result, errors);
}

void Master::runBissBAccess() {
    Sensor* sensor = line_.slave(accessSlaveId());
    const bool reacts = sensor != nullptr && sensor->answersBissBAccess && sensor->drivesOutput();
    // Without a watchdog the access never reaches endAccess and just keeps showing as running.
    if (!reacts && !hasAccessWatchdog()) return showAsRunning(reg::registerAccess, always);

    const AccessResult result = reacts
                                    ? transferByBissB(*sensor, accessAddress(), accessWrites(), accessData())
                                    : AccessResult{Outcome::unanswered};
    // A refusal of the very first byte is a register error alone, 0x08. After at least one good
    // byte the watchdog error joins it, making 0x48.
    const bool fellSilent = !reacts || (result.outcome != Outcome::done && result.bytes > 0);
    endAccess(result, fellSilent ? reg::watchdogError : 0);
    // A write waits for the slave's memory, so that even the next poll finds it running.
    if (accessWrites()) showAsRunning(reg::registerAccess, std::max(busyReads, 1));
}

void Master::endAccess(const AccessResult& result, std::uint8_t furtherErrors) {
    const bool failed = result.outcome != Outcome::done;
    // From here on the errors of the access stand in accessErrors alone.
    state_.frameErrors = 0;
    state_.accessErrors = (failed ? reg::registerError : 0) | furtherErrors;
    state_.bytesBeforeError = failed ? result.bytes : 0;
    state_.accessEnded = true;
}

}  // namespace sim
