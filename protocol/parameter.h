#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/register_map.h"

namespace chip {

/// A piece of a parameter: the bits of one register, walked from `startBit` to `endBit`.
struct ParameterArea_base {
    std::uint8_t address = 0;
    std::uint32_t startBit = 7;
    std::uint32_t endBit = 0;
};

/// The bits that a parameter has in one register, and their values.
struct MaskedValue {
    std::uint8_t value = 0;
    std::uint8_t mask = 0;

    friend bool operator==(const MaskedValue&, const MaskedValue&) = default;
};

/// A named field of up to 64 bits that is spread over register bits.
///
/// In each area the value bits are paired with the bits of its pieces, starting at `valueStartBit`. They are
/// counted upwards when the first piece is walked upwards, otherwise downwards.
class Parameter {
public:
    using Piece = ParameterArea_base;

    virtual std::string name() const = 0;

    /// No parameter declares its limits: both are 0.
    virtual std::uint64_t minimum() const { return 0; }
    virtual std::uint64_t maximum() const { return 0; }

    /// The address of every piece, in piece order.
    virtual std::vector<std::uint8_t> registerAddresses() const;

    /// One masked write per piece.
    virtual void writeTo(RegisterInterface<>& registers, std::uint64_t value) const;

    /// One read per piece.
    virtual std::uint64_t readFrom(RegisterInterface<>& registers) const;

    /// What `writeTo` would write; of two pieces in one register only the later is kept.
    virtual std::map<std::uint8_t, MaskedValue> toRegisterValues(std::uint64_t value) const;

    /// Fails with `std::out_of_range` when one of the parameter's registers is missing.
    virtual std::uint64_t fromRegisterValues(const RegisterValues& values) const;

    /// The same two for an image that is only read: a missing register reads as 0, or fails.
    std::uint64_t readFrom(const RegisterMap& image) const;
    std::uint64_t readFrom(RegisterMap& image) const {
        return readFrom(static_cast<const RegisterMap&>(image));
    }
    std::uint64_t fromRegisterValues(const RegisterMap& image) const;

protected:
    struct AreaView {
        std::uint32_t valueStartBit;
        std::uint32_t valueEndBit;
        std::span<const Piece> pieces;
    };

    ~Parameter() = default;

private:
    virtual std::size_t viewCount() const = 0;
    virtual AreaView view(std::size_t index) const = 0;

    template <typename Visit>
    void forEachPiece(Visit visit) const;

    template <typename ReadRegister>
    std::uint64_t collect(ReadRegister readRegister) const;
};

/// A parameter that is built at run time, of any number of areas.
class Parameter_dyn : public Parameter {
public:
    struct Area {
        std::uint32_t valueStartBit = 0;
        std::uint32_t valueEndBit = 0;
        std::vector<Piece> pieces;
    };

    Parameter_dyn(std::string name, std::uint32_t bitLength, std::vector<Area> areas);
    virtual ~Parameter_dyn() = default;

    std::string name() const override { return name_; }
    std::uint32_t bitLength() const { return bitLength_; }
    const std::vector<Area>& areas() const { return areas_; }

private:
    std::size_t viewCount() const override { return areas_.size(); }
    AreaView view(std::size_t index) const override;

    std::string name_;
    std::uint32_t bitLength_;
    std::vector<Area> areas_;
};

/// A parameter of one area with up to eight pieces that can be constant data.
class Parameter_base final : public Parameter {
public:
    static constexpr std::size_t maxPieces = 8;

    /// The text of `name` must outlive the parameter.
    constexpr Parameter_base(std::string_view name, std::uint32_t valueStartBit, std::uint32_t valueEndBit,
                             std::span<const Piece> pieces)
        : name_(name),
          valueStartBit_(valueStartBit),
          valueEndBit_(valueEndBit),
          areaCount_(static_cast<std::uint32_t>(pieces.size())) {
        if (pieces.size() > maxPieces) throw std::length_error("too many parameter pieces");
        std::copy(pieces.begin(), pieces.end(), areas_.begin());
    }

    constexpr Parameter_base(std::string_view name, std::uint32_t valueStartBit, std::uint32_t valueEndBit,
                             std::initializer_list<Piece> pieces)
        : Parameter_base(name, valueStartBit, valueEndBit, std::span{pieces.begin(), pieces.size()}) {}

    std::string name() const override { return std::string{name_}; }
    constexpr std::uint32_t valueStartBit() const { return valueStartBit_; }
    constexpr std::uint32_t valueEndBit() const { return valueEndBit_; }

    /// The pieces in use.
    constexpr std::span<const Piece> areas() const { return {areas_.data(), areaCount_}; }

private:
    std::size_t viewCount() const override { return 1; }
    AreaView view(std::size_t) const override { return {valueStartBit_, valueEndBit_, areas()}; }

    std::string_view name_;
    std::uint32_t valueStartBit_;
    std::uint32_t valueEndBit_;
    std::uint32_t areaCount_;
    std::array<Piece, maxPieces> areas_{};
};

}  // namespace chip
