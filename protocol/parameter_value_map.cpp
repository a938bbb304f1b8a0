#include "protocol/parameter_value_map.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace chip {
namespace {

// The x87 unit keeps more bits than a double has, which would decide ties differently. A store drops them.
double rounded(double value) {
    const volatile double stored = value;
    return stored;
}

double distance(double a, double b) {
    return rounded(std::fabs(rounded(a) - rounded(b)));
}

template <typename Range>
auto codeWithin(const Range& row, double value) {
    const auto code = static_cast<std::int64_t>(row.toRaw(value));
    if (code < row.first) return row.first;
    if (code > row.last) return row.last;
    return static_cast<decltype(row.first)>(code);
}

}  // namespace

std::uint64_t roundedCode(double value, int offset) {
    constexpr double limit = 1e15;
    const double whole = value > -limit ? std::floor(std::min(value, limit) + 0.5) : -limit;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(whole) + offset);
}

ParameterValueMap<>::Range dividingRow(std::uint8_t first, std::uint8_t last, double base, int offset) {
    return {first, last, [=](std::uint8_t code) { return base / (code - offset); },
            [=](double hertz) { return roundedCode(base / hertz, offset); }};
}

ParameterValueMap<>::Range doublingRow(std::uint8_t last) {
    return {0, last, [](std::uint8_t code) { return std::ldexp(2.0, code); },
            [](double value) { return roundedCode(std::log2(value), -1); }};
}

template <typename Raw>
ParameterValueMap<Raw>::ParameterValueMap(std::vector<Range> rows) : rows_(std::move(rows)) {
    for (const Range& row : rows_) {
        minimumRaw_ = std::min<std::uint64_t>(minimumRaw_, row.first);
        maximumRaw_ = std::max<std::uint64_t>(maximumRaw_, row.last);
    }
}

template <typename Raw>
double ParameterValueMap<Raw>::toPhysical(Raw raw) const {
    for (const Range& row : rows_) {
        if (row.first <= raw && raw <= row.last) return rounded(row.toPhysical(raw));
    }
    throw std::out_of_range("Parameter value is out of range");
}

template <typename Raw>
Raw ParameterValueMap<Raw>::toRaw(double value) const {
    if (rows_.empty()) throw std::out_of_range("Parameter value map empty");

    Raw best = 0;
    double bestDistance = 0;
    for (const Range& row : rows_) {
        const Raw code = codeWithin(row, value);
        const double physical = row.toPhysical(code);
        if (std::isinf(value) && std::isinf(physical)) return code;
        const double rowDistance = distance(value, physical);
        if (&row == &rows_.front() || rowDistance < bestDistance) {
            best = code;
            bestDistance = rowDistance;
        }
    }
    return best;
}

template <typename Raw>
Raw ParameterValueMap<Raw>::toSupportedRaw(double value, const char* failureText) const {
    const Raw code = toRaw(value);
    const double physical = toPhysical(code);
    // Not a number lies within 1 of no code, and an infinity is met only by the same infinity.
    if (value != physical && !(distance(value, physical) < 1)) throw std::invalid_argument(failureText);
    return code;
}

template class ParameterValueMap<std::uint8_t>;
template class ParameterValueMap<std::uint16_t>;

}  // namespace chip
