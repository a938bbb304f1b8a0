#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>

namespace sim {

enum class Cdm { zero, one, inverseOfCds };

/// How a register access or a command ended.
struct AccessResult {
    enum class Outcome { done, unanswered, refused, garbled };

    Outcome outcome = Outcome::done;
    int bytes = 0;  ///< Transferred intact.
};

/// A master chip's side of BiSS C control communication, from the start bit on.
class ControlMaster {
public:
    /// Runs one frame and gives its CDS.
    using RunFrame = std::function<bool(Cdm)>;

    /// A `blind` master gets no CDS, as in SSI: it takes every write for done and cannot read.
    ControlMaster(RunFrame runFrame, bool blind) : runFrame_(std::move(runFrame)), blind_(blind) {}

    AccessResult access(int id, int address, bool write, std::span<std::uint8_t> data);
    /// `selection` is in line order: its top bit selects slave 0.
    AccessResult command(std::uint8_t selection, int code, bool checkAnswer);

private:
    using Outcome = AccessResult::Outcome;

    /// Sends the lowest `count` bits, the most significant first, and gives the CDS bits the same way.
    std::uint32_t exchange(std::uint32_t bits, int count);
    std::uint32_t sendHeader(std::uint32_t header);
    bool awaitStartBit(Cdm cdm);
    Outcome writeByte(std::uint8_t value);
    Outcome readByte(std::uint8_t& value);

    RunFrame runFrame_;
    bool blind_;
};

}  // namespace sim
