#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <utility>

#include "protocol/small_vector.h"

/// A string of bits of any length; bit 0 is the least significant and the last on the line.
/// Up to 128 bits need no allocation.
class BitVector {
public:
    static constexpr std::uint32_t bitsPerWord = 64;

    BitVector() = default;

    /// `count` bits that hold as much of `value` as fits.
    explicit BitVector(std::uint32_t count, std::uint64_t value = 0);

    BitVector(const BitVector&) = default;
    BitVector& operator=(const BitVector&) = default;
    BitVector(BitVector&& other) noexcept
        : words_(std::move(other.words_)), count_(std::exchange(other.count_, 0)) {}
    BitVector& operator=(BitVector&& other) noexcept {
        words_ = std::move(other.words_);
        count_ = std::exchange(other.count_, 0);
        return *this;
    }

    std::uint32_t count() const { return count_; }
    bool empty() const { return count_ == 0; }

    /// Bit i is bit i % 64 of word i / 64; the bits from `count` on are 0.
    std::span<const std::uint64_t> words() const { return {words_.begin(), words_.size()}; }

    /// One of `words`; 0 beyond them.
    std::uint64_t word(std::uint32_t index) const { return index < words_.size() ? words_[index] : 0; }

    /// False from `count` on.
    bool bit(std::uint32_t position) const {
        return ((word(position / bitsPerWord) >> (position % bitsPerWord)) & 1) != 0;
    }

    /// The position of the highest set bit plus one; 0 when no bit is set.
    std::uint32_t significantBits() const;

    /// The bits from `position` on, with zeros where the string has ended.
    std::uint16_t getUint16(std::uint32_t position) const {
        return static_cast<std::uint16_t>(getUint64(position));
    }
    std::uint64_t getUint64(std::uint32_t position) const;

    void resize(std::uint32_t count, bool fill = false);

    /// Overwrites `bitCount` bits, at most 64, with the low bits of `value`. The string does not grow: bits
    /// beyond its end are dropped, and bits beyond its last word fail with `std::out_of_range`.
    void setBits(std::uint32_t position, std::uint64_t value, std::uint32_t bitCount);

    /// Aligned at bit 0; a shorter string first grows to the length of `other`.
    BitVector& operator^=(const BitVector& other);

    /// Grows by `shift` low zero bits; `std::length_error` when the length would not fit in 32 bits.
    BitVector& operator<<=(std::uint32_t shift);

    /// Drops the low `shift` bits. A shift by the whole length or more clears all bits and keeps the length.
    BitVector& operator>>=(std::uint32_t shift);

    friend bool operator==(const BitVector&, const BitVector&) = default;

private:
    void clearUnusedBits();

    SmallVector<std::uint64_t, 2> words_;
    std::uint32_t count_ = 0;
};

constexpr std::uint32_t significantBitCount(std::uint32_t value) {
    return static_cast<std::uint32_t>(std::bit_width(value));
}

/// A word whose lowest `count` bits are set; all of them from 64 on.
constexpr std::uint64_t lowBitMask(std::uint32_t count) {
    return count >= BitVector::bitsPerWord ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}
