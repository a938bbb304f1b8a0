#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <stdexcept>

#include "protocol/small_vector.h"

namespace chip {

/// Access to the byte-wide registers of a chip or of its image.
template <typename Address = std::uint8_t, typename Value = std::uint8_t>
class RegisterInterface {
public:
    virtual void writeRegister(const Address& address, Value value) = 0;
    virtual Value readRegister(const Address& address) = 0;

    /// Changes only the bits of `mask`.
    virtual void writeRegisterBits(const Address& address, Value value, Value mask) {
        const Value old = readRegister(address);
        writeRegister(address, static_cast<Value>((value & mask) | (old & ~mask)));
    }

    /// The low byte is the value, the high byte the mask.
    virtual void writeRegisterMasked(const Address& address, std::uint16_t valueAndMask) {
        writeRegisterBits(address, static_cast<Value>(valueAndMask & 0xFF),
                          static_cast<Value>(valueAndMask >> 8));
    }

protected:
    ~RegisterInterface() = default;
};

/// Register values by address, as they cross the master interface.
using RegisterValues = std::map<std::uint8_t, std::uint8_t>;

/// A register image: the unit in which the drivers move registers to and from their adapters.
/// It iterates in address order and needs no allocation for the registers of an ordinary frame.
class RegisterMap : public RegisterInterface<> {
public:
    struct Entry {
        std::uint8_t address;
        std::uint8_t value;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    using value_type = Entry;
    using const_iterator = const Entry*;

    /// Travels with the image: the frame number of the adapter package that it came in.
    std::uint32_t headerWord = 0;

    RegisterMap() = default;
    RegisterMap(std::initializer_list<Entry> entries) {
        for (const auto [address, value] : entries) store(address, value);
    }
    explicit RegisterMap(const RegisterValues& values) {
        for (const auto& [address, value] : values) store(address, value);
    }
    RegisterMap(const RegisterMap&) = default;
    RegisterMap(RegisterMap&&) noexcept = default;
    RegisterMap& operator=(const RegisterMap&) = default;
    RegisterMap& operator=(RegisterMap&&) noexcept = default;
    virtual ~RegisterMap() = default;

    void writeRegister(const std::uint8_t& address, std::uint8_t value) final { store(address, value); }
    std::uint8_t readRegister(const std::uint8_t& address) final { return valueOrZero(address); }

    /// Adds a register, unless the image holds it already.
    void insert(std::uint8_t address, std::uint8_t value) {
        if (isBeyondLast(address) || !contains(address)) store(address, value);
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const Entry* begin() const { return entries_.begin(); }
    const Entry* end() const { return entries_.end(); }
    void clear() { entries_.clear(); }

    /// `end` when the image does not hold the address.
    const Entry* find(std::uint8_t address) const {
        const Entry* const entry = lowerBound(address);
        return entry != end() && entry->address == address ? entry : end();
    }

    bool contains(std::uint8_t address) const { return find(address) != end(); }

    std::uint8_t valueOrZero(std::uint8_t address) const {
        const Entry* const entry = find(address);
        return entry != end() ? entry->value : 0;
    }

    /// Fails with `std::out_of_range` when the image does not hold the address.
    std::uint8_t at(std::uint8_t address) const {
        const Entry* const entry = find(address);
        if (entry == end()) throw std::out_of_range("map::at");
        return entry->value;
    }

    RegisterValues toValues() const {
        RegisterValues values;
        for (const auto [address, value] : *this) values.emplace_hint(values.end(), address, value);
        return values;
    }

    friend bool operator==(const RegisterMap& a, const RegisterMap& b) {
        return a.headerWord == b.headerWord && a.entries_ == b.entries_;
    }

private:
    static constexpr std::uint32_t inlineEntries = 20;

    const Entry* lowerBound(std::uint8_t address) const {
        return std::partition_point(begin(), end(), [=](Entry entry) { return entry.address < address; });
    }

    bool isBeyondLast(std::uint8_t address) const { return empty() || end()[-1].address < address; }

    void store(std::uint8_t address, std::uint8_t value) {
        if (isBeyondLast(address)) {
            entries_.push_back({address, value});
            return;
        }
        const auto index = static_cast<std::size_t>(lowerBound(address) - begin());
        if (entries_[index].address == address) {
            entries_[index].value = value;
        } else {
            entries_.insert(index, {address, value});
        }
    }

    SmallVector<Entry, inlineEntries> entries_;
};

}  // namespace chip
