#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

/// A sequence of plain values that stays off the heap while it holds no more than `InlineCapacity`.
/// A run builds millions of these, so the heap pointer shares its room with the inline values.
template <typename T, std::uint32_t InlineCapacity>
class SmallVector {
    static_assert(std::is_trivial_v<T>);

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    SmallVector() = default;
    SmallVector(const SmallVector& other) { copy(other); }
    SmallVector(SmallVector&& other) noexcept { take(other); }
    ~SmallVector() { release(); }

    SmallVector& operator=(const SmallVector& other) {
        if (this != &other) copy(other);
        return *this;
    }

    SmallVector& operator=(SmallVector&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T* begin() { return onHeap() ? storage_.heap : storage_.values; }
    const T* begin() const { return onHeap() ? storage_.heap : storage_.values; }
    T* end() { return begin() + size_; }
    const T* end() const { return begin() + size_; }
    T& operator[](std::size_t index) { return begin()[index]; }
    const T& operator[](std::size_t index) const { return begin()[index]; }

    void clear() { size_ = 0; }

    void reserve(std::size_t capacity) {
        if (capacity > capacity_) grow(capacity);
    }

    void resize(std::size_t size, T fill = T{}) {
        reserve(size);
        if (size > size_) std::fill(end(), begin() + size, fill);
        size_ = static_cast<std::uint32_t>(size);
    }

    void push_back(T value) {
        reserve(size() + 1);
        begin()[size_++] = value;
    }

    void insert(std::size_t index, T value) {
        reserve(size() + 1);
        // Only a few values move as a rule, and a library call would cost more than moving them.
        for (T *slot = begin() + index, *last = end(); slot != last; ++slot) std::swap(*slot, value);
        push_back(value);
    }

    friend bool operator==(const SmallVector& a, const SmallVector& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    union Storage {
        T values[InlineCapacity];
        T* heap;
    };

    bool onHeap() const { return capacity_ > InlineCapacity; }

    void grow(std::size_t needed) {
        constexpr std::size_t limit = std::numeric_limits<std::int32_t>::max();
        if (needed > limit) throw std::length_error("SmallVector");
        const std::size_t capacity = std::clamp(std::size_t{capacity_} * 2, needed, limit);
        T* const heap = std::allocator<T>{}.allocate(capacity);
        std::copy(begin(), end(), heap);
        release();
        storage_.heap = heap;
        capacity_ = static_cast<std::uint32_t>(capacity);
    }

    void release() {
        if (onHeap()) std::allocator<T>{}.deallocate(storage_.heap, capacity_);
    }

    void copy(const SmallVector& other) {
        reserve(other.size_);
        std::copy(other.begin(), other.end(), begin());
        size_ = other.size_;
    }

    void take(SmallVector& other) {
        storage_ = other.storage_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.size_ = 0;
        other.capacity_ = InlineCapacity;
    }

    Storage storage_{};
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = InlineCapacity;
};
