#pragma once

#include <cstdint>
#include <vector>

namespace biss::master {

/// The way to the registers of a master chip, which travel as images of the type `Image`.
template <typename Image>
class RegisterCommunication {
public:
    using Addresses = std::vector<std::uint8_t>;

    virtual void initialize() = 0;
    virtual void writeRegisters(const Image& image) = 0;

    /// The addresses may come in any order, and more than once.
    virtual Image readRegisters(const Addresses& addresses) = 0;

    /// Reads the registers `count` times, each time after the master has ended a frame.
    virtual std::vector<Image> readRegistersRepeated(const Addresses& addresses, std::uint32_t count) = 0;

    virtual void writeRegisterSequence(const std::vector<Image>& images) = 0;

    /// The same, with `interval` seconds from one block of consecutive registers to the next.
    virtual void writeRegisterSequenceTimed(const std::vector<Image>& images, double interval) = 0;

    virtual ~RegisterCommunication() = default;
};

}  // namespace biss::master
