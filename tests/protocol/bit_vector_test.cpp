/*
 * Tests BitVector in two ways. A fixture applies random operations both to it and to a plain list
 * of bits, and compares the two after each step; separate tests cover extreme positions and
 * shifts, and storage without allocation.
 */
#include "protocol/bit_vector.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/failure.h"

namespace {

using Model = std::vector<bool>;

// Bit i goes to word i / 64 at place i % 64, so 65 bits give two words. Unused high bits are 0,
// and BitVector has to keep its own at 0 to compare equal.
std::vector<std::uint64_t> wordsOf(const Model& bits) {
    std::vector<std::uint64_t> words((bits.size() + 63) / 64);
    for (std::size_t i = 0; i < bits.size(); ++i) words[i / 64] |= std::uint64_t{bits[i]} << (i % 64);
    return words;
}

/// Does the same random operations to a `BitVector` and to a plain list of bits.
class BitVectorModel : public testing::Test {
protected:
    // The result is less than the limit, which must not be 0.
    std::uint32_t below(std::size_t limit) { return random() % limit; }

    // Lengths near the word boundaries are where the faults are.
    std::uint32_t length() { return below(2) != 0 ? below(200) : 64 * below(4) + below(2); }

    void resize() {
        // Either 0 to 199, or one of 0, 1, 64, 65, 128, 129, 192 and 193.
        const std::uint32_t count = length();
        const bool fill = below(2) != 0;
        bits.resize(count, fill);
        model.resize(count, fill);
    }

    void setBits() {
        // The position may equal the length, which leaves a count of 0. Position and count
        // together stay within the string.
        const std::uint32_t position = below(model.size() + 1);
        const std::uint32_t count = below(std::min<std::size_t>(64, model.size() - position) + 1);
        // Not cut to `count` bits, so setBits() has to ignore the rest.
        const std::uint64_t value = random();
        bits.setBits(position, value, count);
        for (std::uint32_t i = 0; i < count; ++i) model[position + i] = ((value >> i) & 1) != 0;
    }

    void shiftUp() {
        const std::uint32_t shift = length();
        bits <<= shift;
        // Zeros enter at the low end and the string grows by the shift.
        model.insert(model.begin(), shift, false);
    }

    void shiftDown() {
        const std::uint32_t shift = length();
        bits >>= shift;
        // A shift below the length shortens the string: 12 bits shifted by 3 leave 9. A shift of
        // the whole length or more keeps the length and clears every bit.
        if (shift < model.size()) {
            model.erase(model.begin(), model.begin() + shift);
        } else {
            model.assign(model.size(), false);
        }
    }

    void xorWithSaved() {
        bits ^= savedBits;
        // The result is as long as the longer operand, with the shorter one padded with zeros.
        model.resize(std::max(model.size(), savedModel.size()));
        for (std::size_t i = 0; i < savedModel.size(); ++i) model[i] = model[i] != savedModel[i];
    }

    void swapWithSaved() {
        const BitVector copy = bits;
        bits = std::move(savedBits);
        // Also shows that a string can be assigned to after it was moved from.
        savedBits = copy;
        std::swap(model, savedModel);
    }

    void operate() {
        using Self = BitVectorModel;
        constexpr void (Self::*operations[])() = {&Self::resize,       &Self::setBits,
                                                  &Self::shiftUp,      &Self::shiftDown,
                                                  &Self::xorWithSaved, &Self::swapWithSaved};
        (this->*operations[below(std::size(operations))])();
    }

    // The fixed seed repeats the same sequence in every run, so a failing step can be reproduced.
    std::mt19937_64 random{1};
    BitVector bits, savedBits;
    Model model, savedModel;
};

TEST_F(BitVectorModel, AgreesWithAListOfBits) {
    for (int step = 0; step < 2000; ++step) {
        operate();
        ASSERT_EQ(bits.count(), model.size()) << step;
        ASSERT_THAT(wordsOf(model), testing::ElementsAreArray(bits.words())) << step;

        // Goes up to two past the end, where missing bits must read as 0.
        const std::uint32_t position = below(model.size() + 3);
        unsigned expected = 0;
        for (std::size_t i = 0; i < 16 && position + i < model.size(); ++i) {
            expected |= model[position + i] << i;
        }
        ASSERT_EQ(bits.getUint16(position), expected) << step;
    }
}

TEST(BitVector, WithstandsPositionsAndShiftsNearTheEndOfTheirRange) {
    const BitVector original{12, 0xFABC};
    BitVector bits = original;
    EXPECT_EQ(bits.word(0), 0xABCU);
    EXPECT_EQ(bits.getUint16(0xFFFFFFFF), 0);
    // 12 + 0xFFFFFFF8 would wrap round to 4 in 32 bits.
    EXPECT_THROW(bits <<= 0xFFFFFFF8, std::length_error);
    EXPECT_THROW(bits.setBits(0xFFFFFFFF, 0xFF, 8), std::out_of_range);
    // Bits 60 to 67 reach into a second word, which 12 bits do not have. The message is that of
    // libstdc++.
    EXPECT_THAT([&] { bits.setBits(60, 0xFF, 8); },
                failsWith<std::out_of_range>(
                    "vector::_M_range_check: __n (which is 1) >= this->size() (which is 1)"));
    // The failed calls must not have changed anything, not even the first word.
    EXPECT_EQ(bits, original);

    bits.setBits(8, 0xFF, 8);
    // Bits 8 to 11 become 0xF; bits 12 to 15 lie beyond the length and are dropped.
    EXPECT_EQ(bits.word(0), 0xFBCU);
    EXPECT_EQ(bits >>= 0xFFFFFFFF, BitVector{12});
}

// A run builds one string per frame, and an allocation would cost more than all the rest.
TEST(BitVector, HoldsUpTo128BitsWithinItself) {
    const BitVector bits{128};
    // Unsigned, so words stored below the object wrap to a huge offset and fail the one comparison
    // too.
    const auto offset =
        reinterpret_cast<std::uintptr_t>(bits.words().data()) - reinterpret_cast<std::uintptr_t>(&bits);
    EXPECT_LT(offset, sizeof bits);
}

}  // namespace
