#pragma once

// A walk: a seeded sequence of random host calls through the exports, with faults between them. After every
// call a read must give exactly what the chip at the handle's chain position sends, or fail and write
// nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/line.h"
#include "simulator/tpz_sensor.h"
#include "tests/support/tpz_host.h"

namespace walk {

using Behaviour = support::ChipBehaviour;

std::string behaviourName(Behaviour behaviour);

enum class Call {
    chainPosition,
    setInterface,
    initialize,
    readParams,
    setParam,
    setRegister,
    writeParams,
    writeEeprom,
    switchToBiss,
    writeRegister,
    readRegister,
    saveParams,
    loadParams,
    saveMasterConfig,
};

enum class Fault {
    none,
    refused,
    readOnly,
    stuck,
    busy,
    badCrc,
    flipBit,
    corruptCrc,
    unplug,
    failTransfer,
    offLine
};

std::string faultName(Fault fault);

/// A fault that starts with a step.
struct FaultDraw {
    Fault kind = Fault::none;
    std::size_t chip = 0;
    int at = 0;  ///< The register, the bit, the driver calls to go, or the frames a chip stays on the line.
    int frames = 0;  ///< For bit and CRC errors, which end with the call, and the frames a busy chip waits.
    int steps = 1;   ///< For the others.
};

/// What a chip holds besides its registers.
struct ChipValues {
    std::uint64_t position = 0;
    std::uint32_t extension = 0;
    std::uint8_t status = 0;
};

/// One call, the faults that start with it, and what the chips hold once it is done.
struct Step {
    Call call = Call::readParams;
    int address = 0;  ///< Chain position, interface type, parameter id or register address.
    unsigned value = 0;
    unsigned mode = 0;  ///< Also `verify`, or the count of a raw read.

    /// None, one, or two register faults at once.
    std::vector<FaultDraw> faults;
    std::vector<ChipValues> chips;
};

struct Walk {
    std::uint64_t seed = 0;
    unsigned interfaceType = 0;
    Behaviour behaviour = Behaviour::silent;
    sim::Line::ChainModel chainModel = sim::Line::ChainModel::eachAnswers;
    /// The chips keep what they hold after the first step, instead of moving with each.
    bool standStill = false;
    /// No fault strikes: every call must give a result that the header allows on a clean line.
    bool clean = false;
    std::vector<sim::TpzFormat> chain;
    std::vector<Step> steps;
};

Walk generate(std::uint64_t seed);

struct Outcome {
    bool failed = false;
    std::size_t stepsRun = 0;      ///< Up to and including the one that failed.
    std::vector<std::string> log;  ///< One line for each call and fault.
    std::string failure;
    int reads = 0;                    ///< Of both kinds.
    int readsDelivered = 0;           ///< Of them, those that gave values.
    std::vector<Fault> faultsDrawn;   ///< That started, in order.
    std::vector<Fault> faultsStruck;  ///< Of them, those that met the call.
};

Outcome run(const Walk& walk);

/// Drops steps one at a time for as long as the walk still fails without them.
Walk shrink(Walk walk);

/// The walk's seed, settings and chain, then its log.
std::string describe(const Walk& walk, const Outcome& outcome);
std::string describeSettings(const Walk& walk);

}  // namespace walk
