#pragma once

#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tpz_host.h"

namespace faults {

/// A host with an open handle, and sensors of one format, whose frames no CRC can tell apart.
/// The host serves the first sensor, which sends last.
struct Rig {
    Rig(sim::AdapterKind kind, std::size_t sensorCount, bool answersOutsideBissC = false);

    sim::TpzSensor& chip() const { return bench.tpz(); }

    support::Bench bench;
    support::TpzHost host;
    support::TempDir folder;
};

/// One call of a host program.
struct Step {
    const char* name;
    /// Returns the call's result, and fails the test when that is 0 and the work has not been done.
    int (*run)(Rig&);
    /// Whether host and chip may disagree about the frame once this call has failed.
    bool changesFormat = false;
};

/// What a host does between TPZ_Open and TPZ_Close.
struct Sequence {
    const char* name;
    std::size_t sensorCount;
    std::vector<Step> steps;
    /// The steps before this one only lead up to it: another sequence puts faults into them.
    std::size_t firstSwept = 0;
    /// Whether the chips still answer BiSS C frames while they run SSI.
    bool answersOutsideBissC = false;
};

/// Reads and configures one chip of a BiSS C chain.
Sequence chainSequence();
/// Takes a chip to SSI, where nothing checks a frame and nothing confirms a write, and back.
Sequence ssiSequence();
/// The same with a chip that still answers BiSS C frames in SSI.
Sequence answeringSsiSequence();

// Steps that also show a handle to work again. The reading ones first move all sensors.
int select(Rig& rig);
int readParams(Rig& rig);
int readOne(Rig& rig);
int readRun(Rig& rig);

}  // namespace faults
