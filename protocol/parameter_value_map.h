#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace chip {

/// A table that turns a register code into a physical value and back; `Raw` has 8 or 16 bits.
template <typename Raw = std::uint8_t>
class ParameterValueMap {
public:
    /// The codes from `first` to `last` and their formula. The result of `toRaw` is read as a signed number
    /// and need not lie within the row.
    struct Range {
        Raw first;
        Raw last;
        std::function<double(Raw)> toPhysical;
        std::function<std::uint64_t(double)> toRaw;
    };

    /// Rows may overlap and need not be sorted; the earlier row wins.
    explicit ParameterValueMap(std::vector<Range> rows);
    ParameterValueMap(std::initializer_list<Range> rows) : ParameterValueMap(std::vector<Range>(rows)) {}

    /// Fails with `std::out_of_range` when no row covers the code.
    double toPhysical(Raw raw) const;

    /// The code whose value lies nearest; for an infinite value, the first code whose value is infinite.
    Raw toRaw(double value) const;

    /// The nearest value that the table holds.
    double nearest(double value) const { return toPhysical(toRaw(value)); }

    /// `toRaw`, but a value that is not within 1 of its code's value, as not a number is not,
    /// fails with `std::invalid_argument` and `failureText`.
    Raw toSupportedRaw(double value, const char* failureText) const;

    const std::vector<Range>& rows() const { return rows_; }
    std::uint64_t minimumRaw() const { return minimumRaw_; }
    std::uint64_t maximumRaw() const { return maximumRaw_; }

private:
    std::vector<Range> rows_;
    std::uint64_t minimumRaw_ = 0xFFFFFFFF;
    std::uint64_t maximumRaw_ = 0;
};

/// For a row's `toRaw`: `value` rounded half up, plus `offset`. What is too large for any code stays so.
std::uint64_t roundedCode(double value, int offset);

/// The row whose codes divide `base` by the code less `offset`.
ParameterValueMap<>::Range dividingRow(std::uint8_t first, std::uint8_t last, double base, int offset);

/// The row whose codes from 0 on stand for 2, 4, 8 and so on.
ParameterValueMap<>::Range doublingRow(std::uint8_t last);

extern template class ParameterValueMap<std::uint8_t>;
extern template class ParameterValueMap<std::uint16_t>;

}  // namespace chip
