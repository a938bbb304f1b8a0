/*
 * Builds the lookup views over the constexpr fields of Kv2ParameterMap and prints a field with its
 * register addresses. The views, maps by number and one flat list, hold references and pointers to
 * the static records, so no field is described twice. They are filled while static objects are
 * initialised, so a static initialiser in another source file must not count on them; the records
 * themselves are constants and are ready before that.
 */
#include "master/kv2/parameter_map.h"

#include <initializer_list>
#include <ostream>
#include <string>

namespace biss::master {
namespace {

// Numbers the records by their place in the list, so the order of the pointers in each call alone
// decides which number finds which field. The map keeps references, so only records that outlive
// the table, such as the static members, may be passed.
Kv2ParameterMap::Table numbered(std::initializer_list<const Kv2ParameterMap::Record*> records) {
    Kv2ParameterMap::Table table;
    // The key is worked out before the insertion: with two entries in the table, size() is 2 and
    // the third record gets the number 3.
    for (const auto* record : records) table.emplace(static_cast<int>(table.size()) + 1, *record);
    return table;
}

}  // namespace

// Entry n begins at register 8 * (n - 1), so entry 3 is SCDATA3 at 0x10.
const Kv2ParameterMap::Table Kv2ParameterMap::SCDATA =
    numbered({&SCDATA1, &SCDATA2, &SCDATA3, &SCDATA4, &SCDATA5, &SCDATA6, &SCDATA7, &SCDATA8});
// Entry n lies at register 0x7F + n: entry 1 at 0x80, entry 64 at 0xBF.
const Kv2ParameterMap::Table Kv2ParameterMap::RDATA = numbered(
    {&RDATA1,  &RDATA2,  &RDATA3,  &RDATA4,  &RDATA5,  &RDATA6,  &RDATA7,  &RDATA8,  &RDATA9,  &RDATA10,
     &RDATA11, &RDATA12, &RDATA13, &RDATA14, &RDATA15, &RDATA16, &RDATA17, &RDATA18, &RDATA19, &RDATA20,
     &RDATA21, &RDATA22, &RDATA23, &RDATA24, &RDATA25, &RDATA26, &RDATA27, &RDATA28, &RDATA29, &RDATA30,
     &RDATA31, &RDATA32, &RDATA33, &RDATA34, &RDATA35, &RDATA36, &RDATA37, &RDATA38, &RDATA39, &RDATA40,
     &RDATA41, &RDATA42, &RDATA43, &RDATA44, &RDATA45, &RDATA46, &RDATA47, &RDATA48, &RDATA49, &RDATA50,
     &RDATA51, &RDATA52, &RDATA53, &RDATA54, &RDATA55, &RDATA56, &RDATA57, &RDATA58, &RDATA59, &RDATA60,
     &RDATA61, &RDATA62, &RDATA63, &RDATA64});
const Kv2ParameterMap::Table Kv2ParameterMap::GRAYS =
    numbered({&GRAYS1, &GRAYS2, &GRAYS3, &GRAYS4, &GRAYS5, &GRAYS6, &GRAYS7, &GRAYS8});
// Entry n covers the same register bit as entry n of GRAYS.
const Kv2ParameterMap::Table Kv2ParameterMap::LSTOP =
    numbered({&LSTOP1, &LSTOP2, &LSTOP3, &LSTOP4, &LSTOP5, &LSTOP6, &LSTOP7, &LSTOP8});
const Kv2ParameterMap::Table Kv2ParameterMap::ENSCD =
    numbered({&ENSCD1, &ENSCD2, &ENSCD3, &ENSCD4, &ENSCD5, &ENSCD6, &ENSCD7, &ENSCD8});
const Kv2ParameterMap::Table Kv2ParameterMap::SCDLEN =
    numbered({&SCDLEN1, &SCDLEN2, &SCDLEN3, &SCDLEN4, &SCDLEN5, &SCDLEN6, &SCDLEN7, &SCDLEN8});
const Kv2ParameterMap::Table Kv2ParameterMap::SELCRCS =
    numbered({&SELCRCS1, &SELCRCS2, &SELCRCS3, &SELCRCS4, &SELCRCS5, &SELCRCS6, &SELCRCS7, &SELCRCS8});
const Kv2ParameterMap::Table Kv2ParameterMap::SCRCLEN =
    numbered({&SCRCLEN1, &SCRCLEN2, &SCRCLEN3, &SCRCLEN4, &SCRCLEN5, &SCRCLEN6, &SCRCLEN7, &SCRCLEN8});
// Entry n covers the same register bits as entry n of SCRCLEN, but its value is shifted up by one
// bit.
const Kv2ParameterMap::Table Kv2ParameterMap::SCRCPOLY = numbered(
    {&SCRCPOLY1, &SCRCPOLY2, &SCRCPOLY3, &SCRCPOLY4, &SCRCPOLY5, &SCRCPOLY6, &SCRCPOLY7, &SCRCPOLY8});
const Kv2ParameterMap::Table Kv2ParameterMap::SCRCSTART = numbered(
    {&SCRCSTART1, &SCRCSTART2, &SCRCSTART3, &SCRCSTART4, &SCRCSTART5, &SCRCSTART6, &SCRCSTART7, &SCRCSTART8});
// Entries 1 to 4 lie in register 0xF1 and entries 5 to 8 in 0xF2, so one register does not cover
// all slots.
const Kv2ParameterMap::Table Kv2ParameterMap::SVALID =
    numbered({&SVALID1, &SVALID2, &SVALID3, &SVALID4, &SVALID5, &SVALID6, &SVALID7, &SVALID8});

// Both names of a shared bit are listed, for instance GRAYS1 and LSTOP1, so a pass that writes
// every entry sets such bits twice and the later entry wins. The list is kept by hand: a field
// that is new in the header must also be added here, at its register's place, or a walk through
// the list misses it.
const std::vector<const Kv2ParameterMap::Record*> Kv2ParameterMap::parameters = {
    &SCDATA1,    &SCDATA2,  &SCDATA3,   &SCDATA4,    &SCDATA5,   &SCDATA6,  &SCDATA7,  &SCDATA8,
    &IDS,        &RDATA1,   &RDATA2,    &RDATA3,     &RDATA4,    &RDATA5,   &RDATA6,   &RDATA7,
    &RDATA8,     &RDATA9,   &RDATA10,   &RDATA11,    &RDATA12,   &RDATA13,  &RDATA14,  &RDATA15,
    &RDATA16,    &RDATA17,  &RDATA18,   &RDATA19,    &RDATA20,   &RDATA21,  &RDATA22,  &RDATA23,
    &RDATA24,    &RDATA25,  &RDATA26,   &RDATA27,    &RDATA28,   &RDATA29,  &RDATA30,  &RDATA31,
    &RDATA32,    &RDATA33,  &RDATA34,   &RDATA35,    &RDATA36,   &RDATA37,  &RDATA38,  &RDATA39,
    &RDATA40,    &RDATA41,  &RDATA42,   &RDATA43,    &RDATA44,   &RDATA45,  &RDATA46,  &RDATA47,
    &RDATA48,    &RDATA49,  &RDATA50,   &RDATA51,    &RDATA52,   &RDATA53,  &RDATA54,  &RDATA55,
    &RDATA56,    &RDATA57,  &RDATA58,   &RDATA59,    &RDATA60,   &RDATA61,  &RDATA62,  &RDATA63,
    &RDATA64,    &GRAYS1,   &LSTOP1,    &ENSCD1,     &SCDLEN1,   &SELCRCS1, &SCRCLEN1, &SCRCPOLY1,
    &SCRCSTART1, &GRAYS2,   &LSTOP2,    &ENSCD2,     &SCDLEN2,   &SELCRCS2, &SCRCLEN2, &SCRCPOLY2,
    &SCRCSTART2, &GRAYS3,   &LSTOP3,    &ENSCD3,     &SCDLEN3,   &SELCRCS3, &SCRCLEN3, &SCRCPOLY3,
    &SCRCSTART3, &GRAYS4,   &LSTOP4,    &ENSCD4,     &SCDLEN4,   &SELCRCS4, &SCRCLEN4, &SCRCPOLY4,
    &SCRCSTART4, &GRAYS5,   &LSTOP5,    &ENSCD5,     &SCDLEN5,   &SELCRCS5, &SCRCLEN5, &SCRCPOLY5,
    &SCRCSTART5, &GRAYS6,   &LSTOP6,    &ENSCD6,     &SCDLEN6,   &SELCRCS6, &SCRCLEN6, &SCRCPOLY6,
    &SCRCSTART6, &GRAYS7,   &LSTOP7,    &ENSCD7,     &SCDLEN7,   &SELCRCS7, &SCRCLEN7, &SCRCPOLY7,
    &SCRCSTART7, &GRAYS8,   &LSTOP8,    &ENSCD8,     &SCDLEN8,   &SELCRCS8, &SCRCLEN8, &SCRCPOLY8,
    &SCRCSTART8, &WNR,      &REGADR,    &REGNUM,     &CHSEL,     &CTS,      &REGVERS,  &SLAVEID,
    &CMD,        &IDA_TEST, &EN_MO,     &HOLDCDM,    &FREQR,     &FREQS,    &NOCRC,    &SINGLEBANK,
    &FREQAGS,    &MO_BUSY,  &REVISION,  &VERSION,    &SLAVELOC5, &CFGCH2,   &CFGCH1,   &ACTnSENS,
    &nERR,       &nAGSERR,  &nDELAYERR, &nSCDERR,    &nREGERR,   &REGEND,   &EOT,      &SVALID1,
    &SVALID2,    &SVALID3,  &SVALID4,   &SVALID5,    &SVALID6,   &SVALID7,  &SVALID8,  &CDMTIMEOUT,
    &CDSSEL,     &REGBYTES, &BREAK,     &HOLDBANK,   &SWBANK,    &INIT,     &INSTR,    &AGS,
    &MAVO,       &MAFO,     &MAVS,      &MAFS,       &CFGIF,     &ENTEST,   &CLKENI,   &CDS2,
    &SL2,        &CDS1,     &SL1,       &SWBANKFAILS};

}  // namespace biss::master

std::ostream& chip::operator<<(std::ostream& stream, const Parameter& parameter) {
    std::string addresses;
    for (const std::uint8_t address : parameter.registerAddresses()) {
        // The text is still empty at the first address, which therefore gets no comma.
        // std::to_string gives the decimal number, whereas a std::uint8_t sent straight to the
        // stream would come out as a character.
        addresses += (addresses.empty() ? "" : ",") + std::to_string(address);
    }
    return stream << parameter.name() << ": (" << addresses << ")";
}
