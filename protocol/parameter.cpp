#include "protocol/parameter.h"

#include <utility>

namespace chip {
namespace {

constexpr std::uint32_t registerBits = 8;
constexpr std::uint32_t valueBits = 64;

/// One piece, and the value bits that the walk pairs with it.
class PlacedPiece {
public:
    PlacedPiece(const Parameter::Piece& piece, std::uint32_t firstValueBit, std::uint32_t lastValueBit,
                bool upwards)
        : piece_(piece),
          firstValueBit_(firstValueBit),
          upwards_(upwards),
          lastStep_(std::min(distance(piece.startBit, piece.endBit),
                             upwards ? lastValueBit - firstValueBit : firstValueBit - lastValueBit)) {}

    std::uint8_t address() const { return piece_.address; }

    /// Where the next piece goes on.
    std::uint32_t nextValueBit() const { return valueBitAt(lastStep_ + 1); }

    MaskedValue encode(std::uint64_t value) const {
        MaskedValue result;
        forEachPair([&](std::uint32_t registerBit, std::uint64_t valueMask) {
            result.mask |= 1U << registerBit;
            if ((value & valueMask) != 0) result.value |= 1U << registerBit;
        });
        return result;
    }

    std::uint64_t decode(std::uint8_t registerValue) const {
        std::uint64_t value = 0;
        forEachPair([&](std::uint32_t registerBit, std::uint64_t valueMask) {
            if (((registerValue >> registerBit) & 1) != 0) value |= valueMask;
        });
        return value;
    }

private:
    static std::uint32_t distance(std::uint32_t a, std::uint32_t b) { return a < b ? b - a : a - b; }

    std::uint32_t valueBitAt(std::uint32_t step) const {
        return upwards_ ? firstValueBit_ + step : firstValueBit_ - step;
    }

    // Bits that a register or the value does not have take part in the count, but hold nothing.
    template <typename Visit>
    void forEachPair(Visit visit) const {
        const auto [lowest, highest] = std::minmax(piece_.startBit, piece_.endBit);
        for (std::uint32_t bit = lowest; bit <= highest && bit < registerBits; ++bit) {
            const std::uint32_t step = distance(bit, piece_.startBit);
            if (step > lastStep_) continue;
            const std::uint32_t valueBit = valueBitAt(step);
            visit(bit, valueBit < valueBits ? std::uint64_t{1} << valueBit : 0);
        }
    }

    Parameter::Piece piece_;
    std::uint32_t firstValueBit_;
    bool upwards_;
    std::uint32_t lastStep_;
};

}  // namespace

template <typename Visit>
void Parameter::forEachPiece(Visit visit) const {
    for (std::size_t index = 0, count = viewCount(); index < count; ++index) {
        const AreaView area = view(index);
        const bool upwards = !area.pieces.empty() && area.pieces[0].startBit < area.pieces[0].endBit;
        std::uint32_t valueBit = area.valueStartBit;
        for (const Piece& piece : area.pieces) {
            const PlacedPiece placed{piece, valueBit, area.valueEndBit, upwards};
            visit(placed);
            valueBit = placed.nextValueBit();
        }
    }
}

template <typename ReadRegister>
std::uint64_t Parameter::collect(ReadRegister readRegister) const {
    std::uint64_t value = 0;
    forEachPiece([&](const PlacedPiece& piece) { value |= piece.decode(readRegister(piece.address())); });
    return value;
}

std::vector<std::uint8_t> Parameter::registerAddresses() const {
    std::vector<std::uint8_t> addresses;
    forEachPiece([&](const PlacedPiece& piece) { addresses.push_back(piece.address()); });
    return addresses;
}

void Parameter::writeTo(RegisterInterface<>& registers, std::uint64_t value) const {
    forEachPiece([&](const PlacedPiece& piece) {
        const MaskedValue bits = piece.encode(value);
        registers.writeRegisterBits(piece.address(), bits.value, bits.mask);
    });
}

std::uint64_t Parameter::readFrom(RegisterInterface<>& registers) const {
    return collect([&](std::uint8_t address) { return registers.readRegister(address); });
}

std::uint64_t Parameter::readFrom(const RegisterMap& image) const {
    return collect([&](std::uint8_t address) { return image.valueOrZero(address); });
}

std::map<std::uint8_t, MaskedValue> Parameter::toRegisterValues(std::uint64_t value) const {
    std::map<std::uint8_t, MaskedValue> values;
    forEachPiece([&](const PlacedPiece& piece) { values[piece.address()] = piece.encode(value); });
    return values;
}

std::uint64_t Parameter::fromRegisterValues(const RegisterValues& values) const {
    return fromRegisterValues(RegisterMap{values});
}

std::uint64_t Parameter::fromRegisterValues(const RegisterMap& image) const {
    return collect([&](std::uint8_t address) { return image.at(address); });
}

Parameter_dyn::Parameter_dyn(std::string name, std::uint32_t bitLength, std::vector<Area> areas)
    : name_(std::move(name)), bitLength_(bitLength), areas_(std::move(areas)) {}

Parameter::AreaView Parameter_dyn::view(std::size_t index) const {
    const Area& area = areas_[index];
    return {area.valueStartBit, area.valueEndBit, area.pieces};
}

}  // namespace chip
