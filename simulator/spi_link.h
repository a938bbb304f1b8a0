#pragma once

#include "simulator/adapter.h"

namespace sim {

/// The serial interface of the KV1 master: under a chip select, an opcode and then address and data bytes.
class SpiLink {
public:
    explicit SpiLink(Adapter& adapter) : adapter_(adapter) {}

    void select(bool selected);
    /// One clock: takes a bit and gives one, most significant first.
    bool clock(bool bit);
    /// Clocks the top `bits` bits of a byte in; the answer is shifted in from below.
    std::uint8_t exchange(std::uint8_t byte, int bits);

    /// The next `times` reads of a register bring its value with `bits` inverted, as noise on the lines
    /// would: the master holds the right value, the PC receives a wrong one.
    void spoilReads(std::uint8_t address, std::uint8_t bits, int times = 1);

private:
    std::uint8_t nextOutput();
    void take(std::uint8_t byte);
    /// The register that the byte now on the wire belongs to.
    std::uint8_t currentAddress() const;

    Adapter& adapter_;
    bool selected_ = false;
    Bytes frame_;
    std::uint8_t input_ = 0;
    std::uint8_t output_ = 0;
    int bitCount_ = 0;
    std::uint8_t spoiltAddress_ = 0;
    std::uint8_t spoiltBits_ = 0;
    int spoiltReads_ = 0;
};

}  // namespace sim
