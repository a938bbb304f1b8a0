#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>

#include "connection/eds/eds_image.h"
#include "protocol/parameter.h"

namespace biss::eds::DataBase {

/// The ids of the parameters that the library itself evaluates.
enum ParameterId : std::uint64_t {
    EDS_LEN = 1,
    BANK1 = 18,
    DLEN1 = 19,
    CPOLY1 = 23,
    BP_LEN = 68,
    MT_LEN = 75,
    CO_LEN = 77,
    FI_LEN = 79,
};

/// A named field of one part of the image.
class EdsParameter : public chip::Parameter_dyn {
public:
    EdsParameter(const chip::Parameter_dyn& field, std::uint64_t id, std::uint32_t group, Part part)
        : Parameter_dyn(field), id_(id), group_(group), part_(part) {}

    std::uint64_t id() const { return id_; }

    /// A category for those who display the parameters.
    std::uint32_t group() const { return group_; }
    Part part() const { return part_; }

private:
    std::uint64_t id_;
    std::uint32_t group_;
    Part part_;
};

/// Writes the name, the width and the registers, as in "PON_DLY: len = 16(14,15)".
std::ostream& operator<<(std::ostream& stream, const EdsParameter& parameter);

const std::map<std::uint64_t, EdsParameter>& parameterById();

}  // namespace biss::eds::DataBase
