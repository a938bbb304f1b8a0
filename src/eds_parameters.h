#pragma once

#include <cstdint>

namespace legacy {

// clang-format off
/// The fields of a slave's electronic data sheet; those from BP_VER on lie in the first profile bank.
enum class EdsParam : std::uint32_t {
    EDS_VER, EDS_LEN, USR_STA, USR_END,
    TMA, TO_MIN, TO_MAX, TOS_MIN, TOS_MAX, TCLK_MIN, TCLK_MAX,
    TCYC, TBUSY_S, BUSY_S, PON_DLY,
    DC_NUM, SL_NUM, SL_OFF,
    BANK1, DLEN1, FORMAT1_STOP, FORMAT1_ALIGN, FORMAT1_TYPE, CPOLY1,
    BANK2, DLEN2, FORMAT2_STOP, FORMAT2_ALIGN, FORMAT2_TYPE, CPOLY2,
    BANK3, DLEN3, FORMAT3_STOP, FORMAT3_ALIGN, FORMAT3_TYPE, CPOLY3,
    BANK4, DLEN4, FORMAT4_STOP, FORMAT4_ALIGN, FORMAT4_TYPE, CPOLY4,
    BANK5, DLEN5, FORMAT5_STOP, FORMAT5_ALIGN, FORMAT5_TYPE, CPOLY5,
    BANK6, DLEN6, FORMAT6_STOP, FORMAT6_ALIGN, FORMAT6_TYPE, CPOLY6,
    BANK7, DLEN7, FORMAT7_STOP, FORMAT7_ALIGN, FORMAT7_TYPE, CPOLY7,
    BANK8, DLEN8, FORMAT8_STOP, FORMAT8_ALIGN, FORMAT8_TYPE, CPOLY8,
    BC_OFF,
    BP_VER, BP_LEN, BP_ID, FB1, FB2, PON_PDL,
    EN_TYP, POS_NUM, MT_LEN, MT_FMT, CO_LEN, CO_FMT, FI_LEN, FI_FMT,
    MT_CNT, SIP_CNT, SIP_RES, CPOLY, CSTART,
    ABS_ACU, REL_ACU, SPD_ACU, HYST, SPD_MAX, ACC_MAX,
    TMP_MIN, TMP_MAX_,  // <cstdio> has a macro TMP_MAX
    VLT_MIN, VLT_MAX, CUR_MAX,
};
// clang-format on
inline constexpr std::uint32_t edsParamCount = 97;

/// Where a field lies in its bank: it starts at bit `msb` of `byte`, most significant bit first.
struct EdsDescriptor {
    std::uint32_t byte = 0;
    std::uint32_t msb = 0;
    std::uint32_t length = 0;
    bool ascending = true;
};

/// `parameter` must be below edsParamCount.
const EdsDescriptor& edsDescriptor(EdsParam parameter);

}  // namespace legacy
