#pragma once

#include <cstdint>
#include <memory>

#include "simulator/line.h"

namespace sim {

enum class MasterGeneration { kv1, kv2 };

/// A master chip on a sensor line, as an adapter sees it: 256 registers.
/// No time passes in it: an instruction is done when the write that started it returns.
class Master {
public:
    static std::unique_ptr<Master> create(MasterGeneration generation, Line& line);
    virtual ~Master() = default;

    virtual std::uint8_t readRegister(std::uint8_t address) = 0;
    virtual void writeRegister(std::uint8_t address, std::uint8_t value) = 0;

    /// Register 0xF0.
    std::uint8_t status();
    /// Writes register 0xF4.
    void writeInstruction(std::uint8_t instruction);

    /// Runs the next frame of the automatic sequence; false, and no frame, while that is off.
    /// Adapters call it where the real one would wait for a frame: per package of a run, per status poll.
    bool runAutomaticFrame();
    bool automaticFramesOn() const;
    /// Frames run since construction.
    std::uint32_t frameCount() const;

    /// The state after power-up.
    void reset();
};

}  // namespace sim
