#pragma once

#include <cstdint>
#include <vector>

#include "protocol/register_map.h"

/// The electronic data sheet of a slave.
namespace biss::eds {

inline constexpr std::uint8_t registersPerBank = 64;

/// The two parts of the image; the numbers are also their banks within it.
enum class Part : std::uint8_t { common = 0, bp = 1 };

/// A register of the image.
struct EDSBankRegisterAddress {
    std::uint8_t bank = 0;
    std::uint8_t registerNumber = 0;

    static constexpr EDSBankRegisterAddress fromLinear(std::uint16_t linear) {
        return {static_cast<std::uint8_t>(linear / registersPerBank),
                static_cast<std::uint8_t>(linear % registersPerBank)};
    }
};

/// One bank of the image, whose last register always holds the sum of the others.
class EdsPart final : public chip::RegisterInterface<> {
public:
    static constexpr std::uint8_t checksumRegister = registersPerBank - 1;

    /// A write to the checksum is ignored.
    void writeRegister(const std::uint8_t& address, std::uint8_t value) override;
    std::uint8_t readRegister(const std::uint8_t& address) override;

    const std::vector<std::uint8_t>& image() const;

    /// Refuses bytes of the wrong count or with a wrong checksum, and then changes nothing.
    void loadImage(std::vector<std::uint8_t> bytes);

private:
    std::vector<std::uint8_t> data_ = std::vector<std::uint8_t>(registersPerBank);
};

/// The whole image: the common part and the profile part.
class SimpleEdsContainer final : public chip::RegisterInterface<EDSBankRegisterAddress> {
public:
    void writeRegister(const EDSBankRegisterAddress& address, std::uint8_t value) override;
    std::uint8_t readRegister(const EDSBankRegisterAddress& address) override;

    std::vector<std::uint8_t> partImage(Part which) { return part(which).image(); }
    void loadPartImage(Part which, std::vector<std::uint8_t> bytes) {
        part(which).loadImage(std::move(bytes));
    }

    /// These fail with `std::out_of_range` for an id that no parameter has.
    std::uint64_t parameter(std::uint64_t id);
    void setParameter(std::uint64_t id, std::uint64_t value);

private:
    EdsPart& part(Part which) { return which == Part::common ? common_ : bp_; }
    EdsPart& partOfBank(std::uint8_t bank, const char* access);

    EdsPart common_;
    EdsPart bp_;
};

/// The shared object through which a handle holds its image.
struct SimpleEDSconnector {
    SimpleEdsContainer container;
};

}  // namespace biss::eds
