#include "src/eds_parameters.h"

#include <array>

#include "src/BISS/parameter_ids.h"

namespace legacy {
namespace {

/// Whole-byte fields of one width that follow each other, from `first` to `last`.
struct Run {
    EdsParam first;
    EdsParam last;
    std::uint32_t byte;
    std::uint32_t length;
};

using enum EdsParam;

constexpr Run runs[] = {
    {EDS_VER, BUSY_S, 0, 8},  {PON_DLY, PON_DLY, 14, 16}, {DC_NUM, SL_OFF, 16, 8}, {BC_OFF, BC_OFF, 52, 8},
    {BP_VER, BP_LEN, 0, 8},   {BP_ID, BP_ID, 2, 16},      {FB1, PON_PDL, 4, 8},    {EN_TYP, FI_FMT, 8, 8},
    {MT_CNT, CSTART, 16, 32}, {ABS_ACU, CUR_MAX, 36, 16},
};

/// The fields BANK1 to CPOLY1; the other data channels follow, four bytes each.
constexpr EdsDescriptor firstChannel[] = {{20, 7, 8}, {21, 7, 8}, {22, 3, 1},
                                          {22, 1, 1}, {22, 0, 1}, {23, 7, 8}};
constexpr std::uint32_t bytesPerChannel = 4;

constexpr auto descriptors = [] {
    std::array<EdsDescriptor, edsParamCount> table{};
    for (const auto& run : runs) {
        for (std::uint32_t i = 0; i <= numberOf(run.last) - numberOf(run.first); ++i) {
            table[numberOf(run.first) + i] = {run.byte + i * run.length / 8, 7, run.length};
        }
    }
    constexpr auto fieldsPerChannel = static_cast<std::uint32_t>(std::size(firstChannel));
    for (std::uint32_t i = 0; i <= numberOf(CPOLY8) - numberOf(BANK1); ++i) {
        auto& descriptor = table[numberOf(BANK1) + i];
        descriptor = firstChannel[i % fieldsPerChannel];
        descriptor.byte += i / fieldsPerChannel * bytesPerChannel;
    }
    return table;
}();

}  // namespace

const EdsDescriptor& edsDescriptor(EdsParam parameter) {
    return descriptors[numberOf(parameter)];
}

}  // namespace legacy
