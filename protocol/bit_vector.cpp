#include "protocol/bit_vector.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

constexpr std::uint32_t wordsFor(std::uint32_t bitCount) {
    return bitCount / BitVector::bitsPerWord + (bitCount % BitVector::bitsPerWord != 0 ? 1 : 0);
}

[[noreturn]] void throwWordOutOfRange(std::uint64_t index, std::size_t size) {
    throw std::out_of_range("vector::_M_range_check: __n (which is " + std::to_string(index) +
                            ") >= this->size() (which is " + std::to_string(size) + ")");
}

}  // namespace

BitVector::BitVector(std::uint32_t count, std::uint64_t value) : count_(count) {
    words_.resize(wordsFor(count));
    if (count != 0) words_[0] = value & lowBitMask(count);
}

std::uint32_t BitVector::significantBits() const {
    for (auto index = wordsFor(count_); index-- > 0;) {
        if (words_[index] != 0) return index * bitsPerWord + std::bit_width(words_[index]);
    }
    return 0;
}

std::uint64_t BitVector::getUint64(std::uint32_t position) const {
    const std::uint32_t index = position / bitsPerWord;
    const std::uint32_t offset = position % bitsPerWord;
    if (offset == 0) return word(index);
    return (word(index) >> offset) | (word(index + 1) << (bitsPerWord - offset));
}

void BitVector::resize(std::uint32_t count, bool fill) {
    const std::uint64_t filler = fill ? ~std::uint64_t{0} : 0;
    words_.resize(wordsFor(count), filler);
    if (count > count_) words_[count_ / bitsPerWord] |= filler << (count_ % bitsPerWord);
    count_ = count;
    clearUnusedBits();
}

void BitVector::setBits(std::uint32_t position, std::uint64_t value, std::uint32_t bitCount) {
    if (bitCount == 0) return;
    bitCount = std::min(bitCount, bitsPerWord);
    const std::uint32_t index = position / bitsPerWord;
    const std::uint32_t offset = position % bitsPerWord;
    const bool straddles = offset + bitCount > bitsPerWord;
    if (index >= words_.size()) throwWordOutOfRange(index, words_.size());
    if (straddles && index + 1 >= words_.size()) throwWordOutOfRange(index + 1, words_.size());

    const std::uint64_t mask = lowBitMask(bitCount);
    value &= mask;
    words_[index] = (words_[index] & ~(mask << offset)) | (value << offset);
    if (straddles) {
        const std::uint32_t done = bitsPerWord - offset;
        words_[index + 1] = (words_[index + 1] & ~(mask >> done)) | (value >> done);
    }
    clearUnusedBits();
}

BitVector& BitVector::operator^=(const BitVector& other) {
    if (other.count_ > count_) resize(other.count_);
    for (std::size_t index = 0; index < other.words_.size(); ++index) words_[index] ^= other.words_[index];
    return *this;
}

BitVector& BitVector::operator<<=(std::uint32_t shift) {
    if (shift > std::numeric_limits<std::uint32_t>::max() - count_) throw std::length_error("BitVector");
    resize(count_ + shift);
    // From the top down, so that every word is read before it is replaced.
    for (auto index = wordsFor(count_); index-- > 0;) {
        const std::uint32_t position = index * bitsPerWord;
        if (position >= shift) {
            words_[index] = getUint64(position - shift);
        } else {
            words_[index] = shift - position < bitsPerWord ? words_[0] << (shift - position) : 0;
        }
    }
    return *this;
}

BitVector& BitVector::operator>>=(std::uint32_t shift) {
    if (shift >= count_) {
        std::fill(words_.begin(), words_.end(), 0);
        return *this;
    }
    const std::uint32_t count = count_ - shift;
    for (std::uint32_t index = 0; index < wordsFor(count); ++index) {
        words_[index] = getUint64(index * bitsPerWord + shift);
    }
    resize(count);
    return *this;
}

void BitVector::clearUnusedBits() {
    if (const std::uint32_t used = count_ % bitsPerWord; used != 0) {
        words_[count_ / bitsPerWord] &= lowBitMask(used);
    }
}
