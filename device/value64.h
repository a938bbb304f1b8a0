#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

/// An unsigned 64-bit value, seen as two words, with the bit-field operations that take a sensor frame apart.
///
/// A field is named by its top bit and its width and is clipped at bit 0. A field of width 0 is empty, and
/// bits above 63 read as 0 and cannot be written. Arithmetic is modulo 2^64.
class Value64 {
public:
    /// The formats of toText; the first two are also the bases of formatWord.
    enum Format : std::int32_t { decimal = 0, hexadecimal = 1, binary = 2 };

    constexpr Value64() = default;
    constexpr Value64(std::uint32_t high, std::uint32_t low) : bits_(join(high, low)) {}

    constexpr void set(std::uint32_t high, std::uint32_t low) { bits_ = join(high, low); }
    constexpr void setHigh(std::uint32_t high) { set(high, low()); }
    constexpr void setLow(std::uint32_t low) { set(high(), low); }
    constexpr void get(std::uint32_t* high, std::uint32_t* low) const {
        *high = this->high();
        *low = this->low();
    }
    constexpr std::uint32_t high() const { return static_cast<std::uint32_t>(bits_ >> wordBits); }
    constexpr std::uint32_t low() const { return static_cast<std::uint32_t>(bits_); }

    /// The number of significant bits; 1 for the value 0.
    constexpr std::int32_t bitCount() const { return static_cast<std::int32_t>(std::bit_width(bits_ | 1)); }

    constexpr void insert(std::uint8_t top, std::uint8_t width, std::uint32_t valueHigh,
                          std::uint32_t valueLow) {
        const Field field{top, width};
        bits_ = (bits_ & ~up(field.mask, field.lowest)) |
                up(join(valueHigh, valueLow) & field.mask, field.lowest);
    }
    constexpr void insert32(std::uint8_t top, std::uint8_t width, std::uint32_t value) {
        insert(top, width, 0, value);
    }
    constexpr Value64 slice(std::uint8_t top, std::uint8_t width) const {
        const Field field{top, width};
        return of(down(bits_, field.lowest) & field.mask);
    }
    constexpr std::uint32_t extract(std::uint8_t top, std::uint8_t width) const {
        return slice(top, width).low();
    }

    /// Reads binary digits, the most significant first. Every character but '1' is a zero bit, and only the
    /// last 64 count.
    void parse(std::string_view text);

    constexpr Value64 plus(std::int32_t n) const { return of(bits_ + static_cast<std::uint64_t>(n)); }
    constexpr Value64 plus(std::uint32_t n) const { return of(bits_ + n); }
    constexpr Value64 plus(std::uint32_t high, std::uint32_t low) const {
        return of(bits_ + join(high, low));
    }
    constexpr Value64 minus(std::uint32_t n) const { return of(bits_ - n); }
    constexpr Value64 minus(std::uint32_t high, std::uint32_t low) const {
        return of(bits_ - join(high, low));
    }

    /// The shifts change this value and return a copy of it.
    constexpr Value64 shiftRight(std::int32_t n) { return *this = of(down(bits_, std::max(n, 0))); }
    constexpr Value64 shiftLeft(std::int32_t n) { return *this = of(up(bits_, std::max(n, 0))); }

    constexpr bool equals(const Value64& other) const { return bits_ == other.bits_; }
    constexpr bool notEquals(const Value64& other) const { return !equals(other); }
    constexpr bool equals(std::uint32_t n) const { return bits_ == n; }
    constexpr bool notEquals(std::uint32_t n) const { return !equals(n); }
    constexpr bool less(const Value64& other) const { return bits_ < other.bits_; }
    constexpr bool greater(const Value64& other) const { return bits_ > other.bits_; }

    /// Upper-case hexadecimal or else decimal, filled with zeros to at least `width` characters.
    static std::string formatWord(std::uint32_t word, std::int32_t base, std::int32_t width);

    /// Decimal prints the low word only. A width of 0 stands for the significant digits; `msbFirst` applies
    /// to binary. An unknown format gives the empty text.
    std::string toText(std::int32_t format, std::int32_t width, bool msbFirst) const;

    static std::string toBinary(std::uint32_t high, std::uint32_t low, std::int32_t width, bool msbFirst);

private:
    static constexpr int wordBits = 32;
    static constexpr int valueBits = 64;

    struct Field {
        constexpr Field(int top, int width)
            : lowest(std::max(top - width + 1, 0)), mask(~up(~std::uint64_t{0}, top + 1 - lowest)) {}

        int lowest;
        std::uint64_t mask;
    };

    static constexpr std::uint64_t up(std::uint64_t bits, int n) { return n < valueBits ? bits << n : 0; }
    static constexpr std::uint64_t down(std::uint64_t bits, int n) { return n < valueBits ? bits >> n : 0; }
    static constexpr std::uint64_t join(std::uint64_t high, std::uint64_t low) {
        return high << wordBits | low;
    }
    static constexpr Value64 of(std::uint64_t bits) {
        Value64 value;
        value.bits_ = bits;
        return value;
    }

    std::uint64_t bits_ = 0;
};
