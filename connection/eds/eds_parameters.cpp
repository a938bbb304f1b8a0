#include "connection/eds/eds_parameters.h"

#include <ostream>
#include <span>
#include <string>

namespace biss::eds::DataBase {
namespace {

/// Whole bytes, most significant first, or the one bit `bit`.
struct Field {
    const char* name;
    std::uint8_t firstRegister;
    std::uint32_t width;
    std::uint32_t group;
    std::uint32_t bit = 0;
};

// The ids follow from the order: the head of the common part, its data channels, its tail, the profile part.

constexpr Field commonHead[] = {
    {"EDS_VER", 0x00, 8, 0}, {"EDS_LEN", 0x01, 8, 0},  {"USR_STA", 0x02, 8, 0},  {"USR_END", 0x03, 8, 0},
    {"TMA", 0x04, 8, 1},     {"TO_MIN", 0x05, 8, 1},   {"TO_MAX", 0x06, 8, 1},   {"TOS_MIN", 0x07, 8, 1},
    {"TOS_MAX", 0x08, 8, 1}, {"TCLK_MIN", 0x09, 8, 1}, {"TCLK_MAX", 0x0A, 8, 1}, {"TCYC", 0x0B, 8, 1},
    {"TBUSY_S", 0x0C, 8, 1}, {"BUSY_S", 0x0D, 8, 1},   {"PON_DLY", 0x0E, 16, 1}, {"DC_NUM", 0x10, 8, 2},
    {"SL_NUM", 0x11, 8, 2},  {"SL_OFF", 0x12, 8, 2},
};

/// The first data channel; the mark in a name stands for the channel's number.
constexpr Field dataChannel[] = {
    {"BANK#", 0x14, 8, 2},           {"DLEN#", 0x15, 8, 2},
    {"FORMAT#_STOP", 0x16, 1, 2, 3}, {"FORMAT#_ALIGN", 0x16, 1, 2, 1},
    {"FORMAT#_TYPE", 0x16, 1, 2, 0}, {"CPOLY#", 0x17, 8, 2},
};
constexpr char channelMark = '#';
constexpr std::uint32_t dataChannelCount = 8;
constexpr std::uint32_t registersPerDataChannel = 4;

constexpr Field commonTail[] = {
    {"BC_OFF", 0x34, 8, 2},
};

constexpr Field profilePart[] = {
    {"BP_VER", 0x00, 8, 0},   {"BP_LEN", 0x01, 8, 0},   {"BP_ID", 0x02, 16, 0},   {"FB1", 0x04, 8, 0},
    {"FB2", 0x05, 8, 0},      {"PON_PDL", 0x06, 8, 1},  {"EN_TYP", 0x08, 8, 0},   {"POS_NUM", 0x09, 8, 3},
    {"MT_LEN", 0x0A, 8, 0},   {"MT_FMT", 0x0B, 8, 4},   {"CO_LEN", 0x0C, 8, 0},   {"CO_FMT", 0x0D, 8, 4},
    {"FI_LEN", 0x0E, 8, 0},   {"FI_FMT", 0x0F, 8, 4},   {"MT_CNT", 0x10, 32, 4},  {"SIP_CNT", 0x14, 32, 4},
    {"SIP_RES", 0x18, 32, 4}, {"CPOLY", 0x1C, 32, 0},   {"CSTART", 0x20, 32, 0},  {"ABS_ACU", 0x24, 16, 4},
    {"REL_ACU", 0x26, 16, 4}, {"SPD_ACU", 0x28, 16, 4}, {"HYST", 0x2A, 16, 4},    {"SPD_MAX", 0x2C, 16, 5},
    {"ACC_MAX", 0x2E, 16, 5}, {"TMP_MIN", 0x30, 16, 5}, {"TMP_MAX", 0x32, 16, 5}, {"VLT_MIN", 0x34, 16, 6},
    {"VLT_MAX", 0x36, 16, 6}, {"CUR_MAX", 0x38, 16, 6},
};

chip::Parameter_dyn makeField(const Field& field, std::uint32_t channel) {
    std::string name = field.name;
    if (const auto mark = name.find(channelMark); mark != std::string::npos) {
        name[mark] = static_cast<char>('1' + channel);
    }

    auto address = static_cast<std::uint8_t>(field.firstRegister + channel * registersPerDataChannel);
    chip::Parameter_dyn::Area area{.valueStartBit = field.width - 1, .valueEndBit = 0};
    if (field.width == 1) area.pieces.push_back({address, field.bit, field.bit});
    for (std::uint32_t byte = 0; byte < field.width / 8; ++byte) area.pieces.push_back({address++, 7, 0});
    return {std::move(name), field.width, {std::move(area)}};
}

std::map<std::uint64_t, EdsParameter> buildParameters() {
    std::map<std::uint64_t, EdsParameter> parameters;
    const auto add = [&](Part part, std::span<const Field> fields, std::uint32_t channel = 0) {
        for (const auto& field : fields) {
            const std::uint64_t id = parameters.size();
            parameters.try_emplace(id, makeField(field, channel), id, field.group, part);
        }
    };
    add(Part::common, commonHead);
    for (std::uint32_t channel = 0; channel < dataChannelCount; ++channel) {
        add(Part::common, dataChannel, channel);
    }
    add(Part::common, commonTail);
    add(Part::bp, profilePart);
    return parameters;
}

}  // namespace

std::ostream& operator<<(std::ostream& stream, const EdsParameter& parameter) {
    stream << parameter.name() << ": len = " << std::to_string(parameter.bitLength()) << '(';
    const char* separator = "";
    for (const std::uint8_t address : parameter.registerAddresses()) {
        stream << separator << std::to_string(address);
        separator = ",";
    }
    return stream << ')';
}

const std::map<std::uint64_t, EdsParameter>& parameterById() {
    static const auto parameters = buildParameters();
    return parameters;
}

}  // namespace biss::eds::DataBase
