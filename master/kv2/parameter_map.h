/*
 * Describes each register field of the master as a compile-time record: a name, the range of value
 * bits it carries and the register bits that hold them. The helpers of Kv2FieldShapes turn an
 * address and a bit range into such a record, and Kv2ParameterMap lists the fields with them. The
 * helpers need a class of their own, because a constexpr member function cannot be used in a
 * static constexpr initialiser of the same class, which is not yet complete there. The tables and
 * the list at the end only refer to these records, so an address or a bit range is changed here
 * alone.
 */
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "protocol/parameter.h"

namespace biss::master {

/// The shapes that the KV2 master's register fields have.
class Kv2FieldShapes {
public:
    using Record = chip::Parameter_base;

protected:
    /// Bits `high` to `low` of one register; they hold the value from its bit `lowValueBit` up.
    static constexpr Record field(std::string_view name, std::uint8_t address, std::uint32_t high,
                                  std::uint32_t low, std::uint32_t lowValueBit = 0) {
        // The second and third arguments are the highest and the lowest value bit, so the value
        // range is as wide as the register range. With high 6, low 0 and lowValueBit 1, the value
        // bits are 7 to 1, and value bit 0 has no place in the register. `high` must not be less
        // than `low`, or the unsigned width is wrong.
        return {name, lowValueBit + high - low, lowValueBit, {{address, high, low}}};
    }

    // The value bit is 0 wherever the bit stands in the register, so the field's value is 0 or 1
    // and not a mask such as 0x80.
    static constexpr Record bit(std::string_view name, std::uint8_t address, std::uint32_t position) {
        return field(name, address, position, position);
    }

    /// Whole registers, the least significant at `address`.
    static constexpr Record word(std::string_view name, std::uint8_t address, std::uint32_t byteCount) {
        // One piece for each register. `byteCount` must be from 1 to Record::maxPieces: 0 would
        // make the highest value bit wrap round, and more would run past the array, which a
        // constexpr initialiser turns into a compile error.
        std::array<Record::Piece, Record::maxPieces> pieces{};
        for (std::uint32_t i = 0; i < byteCount; ++i) {
            // The pieces run from the most significant byte to the least, so the highest address
            // comes first. For address 0xC2 and two bytes, piece 0 gets 0xC3 and piece 1 gets
            // 0xC2. Only the address is set; the bit range stays the one that a Piece starts with.
            // The cast is needed because the sum is a 32-bit number.
            pieces[i].address = static_cast<std::uint8_t>(address + byteCount - 1 - i);
        }
        // Two bytes give the value bits 15 to 0, eight give 63 to 0. The span covers only the
        // pieces in use. It points into a local array that ends with this call, so a Record must
        // not keep the span itself.
        return {name, 8 * byteCount - 1, 0, std::span<const Record::Piece>(pieces.data(), byteCount)};
    }
};

/// The register fields of the KV2 master. Some bits have two names: writing one writes the other.
class Kv2ParameterMap : public Kv2FieldShapes {
public:
    // Single-cycle data
    static constexpr Record SCDATA1 = word("SCDATA1", 0x00, 8);
    // Each of these fields takes eight registers, so the next one starts 8 higher. The first byte
    // is the least significant: bits 7 to 0 of SCDATA2 are in 0x08, bits 63 to 56 in 0x0F.
    static constexpr Record SCDATA2 = word("SCDATA2", 0x08, 8);
    static constexpr Record SCDATA3 = word("SCDATA3", 0x10, 8);
    static constexpr Record SCDATA4 = word("SCDATA4", 0x18, 8);
    static constexpr Record SCDATA5 = word("SCDATA5", 0x20, 8);
    static constexpr Record SCDATA6 = word("SCDATA6", 0x28, 8);
    static constexpr Record SCDATA7 = word("SCDATA7", 0x30, 8);
    static constexpr Record SCDATA8 = word("SCDATA8", 0x38, 8);

    // The slave selection of a command, and the data of a register access
    static constexpr Record IDS = field("IDS", 0x80, 7, 0);
    // This is the register of IDS under a second name. A command's slave selection and the first
    // data byte therefore cannot be held at the same time; whichever is written last stands.
    static constexpr Record RDATA1 = field("RDATA1", 0x80, 7, 0);
    // From here on the address rises by one with each number, up to RDATA64 at 0xBF, just below
    // the registers of slot 1.
    static constexpr Record RDATA2 = field("RDATA2", 0x81, 7, 0);
    static constexpr Record RDATA3 = field("RDATA3", 0x82, 7, 0);
    static constexpr Record RDATA4 = field("RDATA4", 0x83, 7, 0);
    static constexpr Record RDATA5 = field("RDATA5", 0x84, 7, 0);
    static constexpr Record RDATA6 = field("RDATA6", 0x85, 7, 0);
    static constexpr Record RDATA7 = field("RDATA7", 0x86, 7, 0);
    static constexpr Record RDATA8 = field("RDATA8", 0x87, 7, 0);
    static constexpr Record RDATA9 = field("RDATA9", 0x88, 7, 0);
    static constexpr Record RDATA10 = field("RDATA10", 0x89, 7, 0);
    static constexpr Record RDATA11 = field("RDATA11", 0x8A, 7, 0);
    static constexpr Record RDATA12 = field("RDATA12", 0x8B, 7, 0);
    static constexpr Record RDATA13 = field("RDATA13", 0x8C, 7, 0);
    static constexpr Record RDATA14 = field("RDATA14", 0x8D, 7, 0);
    static constexpr Record RDATA15 = field("RDATA15", 0x8E, 7, 0);
    static constexpr Record RDATA16 = field("RDATA16", 0x8F, 7, 0);
    static constexpr Record RDATA17 = field("RDATA17", 0x90, 7, 0);
    static constexpr Record RDATA18 = field("RDATA18", 0x91, 7, 0);
    static constexpr Record RDATA19 = field("RDATA19", 0x92, 7, 0);
    static constexpr Record RDATA20 = field("RDATA20", 0x93, 7, 0);
    static constexpr Record RDATA21 = field("RDATA21", 0x94, 7, 0);
    static constexpr Record RDATA22 = field("RDATA22", 0x95, 7, 0);
    static constexpr Record RDATA23 = field("RDATA23", 0x96, 7, 0);
    static constexpr Record RDATA24 = field("RDATA24", 0x97, 7, 0);
    static constexpr Record RDATA25 = field("RDATA25", 0x98, 7, 0);
    static constexpr Record RDATA26 = field("RDATA26", 0x99, 7, 0);
    static constexpr Record RDATA27 = field("RDATA27", 0x9A, 7, 0);
    static constexpr Record RDATA28 = field("RDATA28", 0x9B, 7, 0);
    static constexpr Record RDATA29 = field("RDATA29", 0x9C, 7, 0);
    static constexpr Record RDATA30 = field("RDATA30", 0x9D, 7, 0);
    static constexpr Record RDATA31 = field("RDATA31", 0x9E, 7, 0);
    static constexpr Record RDATA32 = field("RDATA32", 0x9F, 7, 0);
    static constexpr Record RDATA33 = field("RDATA33", 0xA0, 7, 0);
    static constexpr Record RDATA34 = field("RDATA34", 0xA1, 7, 0);
    static constexpr Record RDATA35 = field("RDATA35", 0xA2, 7, 0);
    static constexpr Record RDATA36 = field("RDATA36", 0xA3, 7, 0);
    static constexpr Record RDATA37 = field("RDATA37", 0xA4, 7, 0);
    static constexpr Record RDATA38 = field("RDATA38", 0xA5, 7, 0);
    static constexpr Record RDATA39 = field("RDATA39", 0xA6, 7, 0);
    static constexpr Record RDATA40 = field("RDATA40", 0xA7, 7, 0);
    static constexpr Record RDATA41 = field("RDATA41", 0xA8, 7, 0);
    static constexpr Record RDATA42 = field("RDATA42", 0xA9, 7, 0);
    static constexpr Record RDATA43 = field("RDATA43", 0xAA, 7, 0);
    static constexpr Record RDATA44 = field("RDATA44", 0xAB, 7, 0);
    static constexpr Record RDATA45 = field("RDATA45", 0xAC, 7, 0);
    static constexpr Record RDATA46 = field("RDATA46", 0xAD, 7, 0);
    static constexpr Record RDATA47 = field("RDATA47", 0xAE, 7, 0);
    static constexpr Record RDATA48 = field("RDATA48", 0xAF, 7, 0);
    static constexpr Record RDATA49 = field("RDATA49", 0xB0, 7, 0);
    static constexpr Record RDATA50 = field("RDATA50", 0xB1, 7, 0);
    static constexpr Record RDATA51 = field("RDATA51", 0xB2, 7, 0);
    static constexpr Record RDATA52 = field("RDATA52", 0xB3, 7, 0);
    static constexpr Record RDATA53 = field("RDATA53", 0xB4, 7, 0);
    static constexpr Record RDATA54 = field("RDATA54", 0xB5, 7, 0);
    static constexpr Record RDATA55 = field("RDATA55", 0xB6, 7, 0);
    static constexpr Record RDATA56 = field("RDATA56", 0xB7, 7, 0);
    static constexpr Record RDATA57 = field("RDATA57", 0xB8, 7, 0);
    static constexpr Record RDATA58 = field("RDATA58", 0xB9, 7, 0);
    static constexpr Record RDATA59 = field("RDATA59", 0xBA, 7, 0);
    static constexpr Record RDATA60 = field("RDATA60", 0xBB, 7, 0);
    static constexpr Record RDATA61 = field("RDATA61", 0xBC, 7, 0);
    static constexpr Record RDATA62 = field("RDATA62", 0xBD, 7, 0);
    static constexpr Record RDATA63 = field("RDATA63", 0xBE, 7, 0);
    static constexpr Record RDATA64 = field("RDATA64", 0xBF, 7, 0);

    // Slot 1
    static constexpr Record GRAYS1 = bit("GRAYS1", 0xC0, 7);
    // The same bit as GRAYS1. Setting either name to 1 makes the other read 1 as well, and this
    // holds for each of the eight slots.
    static constexpr Record LSTOP1 = bit("LSTOP1", 0xC0, 7);
    static constexpr Record ENSCD1 = bit("ENSCD1", 0xC0, 6);
    // Six bits, so 0 to 63, which share the register with the two flags above. ENSCD1 = 1 and
    // SCDLEN1 = 24 with bit 7 clear give 0x40 + 0x18 = 0x58.
    static constexpr Record SCDLEN1 = field("SCDLEN1", 0xC0, 5, 0);
    static constexpr Record SELCRCS1 = bit("SELCRCS1", 0xC1, 7);
    // Shares its seven bits with SCRCPOLY1, so a slot holds either a length or a polynomial there,
    // not both.
    static constexpr Record SCRCLEN1 = field("SCRCLEN1", 0xC1, 6, 0);
    // Register bits 6 to 0 hold value bits 7 to 1, and the lowest bit of the polynomial is not
    // stored. The value 0x43 stands in the register as 0x21, and reading that as SCRCLEN1 gives
    // 33.
    static constexpr Record SCRCPOLY1 = field("SCRCPOLY1", 0xC1, 6, 0, 1);
    // The low byte is in 0xC2 and the high byte in 0xC3: the value 0x1234 puts 0x34 in 0xC2 and
    // 0x12 in 0xC3.
    static constexpr Record SCRCSTART1 = word("SCRCSTART1", 0xC2, 2);

    // Slot 2
    static constexpr Record GRAYS2 = bit("GRAYS2", 0xC4, 7);
    // Each slot takes four registers with the same layout, and slot n starts at 0xC0 + 4 * (n -
    // 1): slot 2 at 0xC4, slot 8 at 0xDC. A change to the layout of one slot has to be made in all
    // eight.
    static constexpr Record LSTOP2 = bit("LSTOP2", 0xC4, 7);
    static constexpr Record ENSCD2 = bit("ENSCD2", 0xC4, 6);
    static constexpr Record SCDLEN2 = field("SCDLEN2", 0xC4, 5, 0);
    static constexpr Record SELCRCS2 = bit("SELCRCS2", 0xC5, 7);
    static constexpr Record SCRCLEN2 = field("SCRCLEN2", 0xC5, 6, 0);
    static constexpr Record SCRCPOLY2 = field("SCRCPOLY2", 0xC5, 6, 0, 1);
    static constexpr Record SCRCSTART2 = word("SCRCSTART2", 0xC6, 2);

    // Slot 3
    static constexpr Record GRAYS3 = bit("GRAYS3", 0xC8, 7);
    static constexpr Record LSTOP3 = bit("LSTOP3", 0xC8, 7);
    static constexpr Record ENSCD3 = bit("ENSCD3", 0xC8, 6);
    static constexpr Record SCDLEN3 = field("SCDLEN3", 0xC8, 5, 0);
    static constexpr Record SELCRCS3 = bit("SELCRCS3", 0xC9, 7);
    static constexpr Record SCRCLEN3 = field("SCRCLEN3", 0xC9, 6, 0);
    static constexpr Record SCRCPOLY3 = field("SCRCPOLY3", 0xC9, 6, 0, 1);
    static constexpr Record SCRCSTART3 = word("SCRCSTART3", 0xCA, 2);

    // Slot 4
    static constexpr Record GRAYS4 = bit("GRAYS4", 0xCC, 7);
    static constexpr Record LSTOP4 = bit("LSTOP4", 0xCC, 7);
    static constexpr Record ENSCD4 = bit("ENSCD4", 0xCC, 6);
    static constexpr Record SCDLEN4 = field("SCDLEN4", 0xCC, 5, 0);
    static constexpr Record SELCRCS4 = bit("SELCRCS4", 0xCD, 7);
    static constexpr Record SCRCLEN4 = field("SCRCLEN4", 0xCD, 6, 0);
    static constexpr Record SCRCPOLY4 = field("SCRCPOLY4", 0xCD, 6, 0, 1);
    static constexpr Record SCRCSTART4 = word("SCRCSTART4", 0xCE, 2);

    // Slot 5
    static constexpr Record GRAYS5 = bit("GRAYS5", 0xD0, 7);
    static constexpr Record LSTOP5 = bit("LSTOP5", 0xD0, 7);
    static constexpr Record ENSCD5 = bit("ENSCD5", 0xD0, 6);
    static constexpr Record SCDLEN5 = field("SCDLEN5", 0xD0, 5, 0);
    static constexpr Record SELCRCS5 = bit("SELCRCS5", 0xD1, 7);
    static constexpr Record SCRCLEN5 = field("SCRCLEN5", 0xD1, 6, 0);
    static constexpr Record SCRCPOLY5 = field("SCRCPOLY5", 0xD1, 6, 0, 1);
    static constexpr Record SCRCSTART5 = word("SCRCSTART5", 0xD2, 2);

    // Slot 6
    static constexpr Record GRAYS6 = bit("GRAYS6", 0xD4, 7);
    static constexpr Record LSTOP6 = bit("LSTOP6", 0xD4, 7);
    static constexpr Record ENSCD6 = bit("ENSCD6", 0xD4, 6);
    static constexpr Record SCDLEN6 = field("SCDLEN6", 0xD4, 5, 0);
    static constexpr Record SELCRCS6 = bit("SELCRCS6", 0xD5, 7);
    static constexpr Record SCRCLEN6 = field("SCRCLEN6", 0xD5, 6, 0);
    static constexpr Record SCRCPOLY6 = field("SCRCPOLY6", 0xD5, 6, 0, 1);
    static constexpr Record SCRCSTART6 = word("SCRCSTART6", 0xD6, 2);

    // Slot 7
    static constexpr Record GRAYS7 = bit("GRAYS7", 0xD8, 7);
    static constexpr Record LSTOP7 = bit("LSTOP7", 0xD8, 7);
    static constexpr Record ENSCD7 = bit("ENSCD7", 0xD8, 6);
    static constexpr Record SCDLEN7 = field("SCDLEN7", 0xD8, 5, 0);
    static constexpr Record SELCRCS7 = bit("SELCRCS7", 0xD9, 7);
    static constexpr Record SCRCLEN7 = field("SCRCLEN7", 0xD9, 6, 0);
    static constexpr Record SCRCPOLY7 = field("SCRCPOLY7", 0xD9, 6, 0, 1);
    static constexpr Record SCRCSTART7 = word("SCRCSTART7", 0xDA, 2);

    // Slot 8
    static constexpr Record GRAYS8 = bit("GRAYS8", 0xDC, 7);
    static constexpr Record LSTOP8 = bit("LSTOP8", 0xDC, 7);
    static constexpr Record ENSCD8 = bit("ENSCD8", 0xDC, 6);
    static constexpr Record SCDLEN8 = field("SCDLEN8", 0xDC, 5, 0);
    static constexpr Record SELCRCS8 = bit("SELCRCS8", 0xDD, 7);
    static constexpr Record SCRCLEN8 = field("SCRCLEN8", 0xDD, 6, 0);
    static constexpr Record SCRCPOLY8 = field("SCRCPOLY8", 0xDD, 6, 0, 1);
    static constexpr Record SCRCSTART8 = word("SCRCSTART8", 0xDE, 2);

    // Control communication
    static constexpr Record WNR = bit("WNR", 0xE2, 7);
    // Seven bits, so 0 to 127; the eighth bit of this register is WNR, and both go out in one
    // byte. WNR = 1 with REGADR = 0x10 gives 0x90.
    static constexpr Record REGADR = field("REGADR", 0xE2, 6, 0);
    // Six bits hold at most 63, one less than the number of RDATA registers.
    static constexpr Record REGNUM = field("REGNUM", 0xE3, 5, 0);
    // Value bit n stands in register bit n - 1, so value 2 sets register bit 0, value 4 sets
    // register bit 1, and 6 sets both. A value of 1 has no bit here.
    static constexpr Record CHSEL = field("CHSEL", 0xE4, 1, 0, 1);
    static constexpr Record CTS = bit("CTS", 0xE5, 7);
    static constexpr Record REGVERS = bit("REGVERS", 0xE5, 6);
    // Covers the bits of CMD and IDA_TEST together, so it must not be written along with them.
    // SLAVEID = 5, binary 101, reads back as CMD = 2 and IDA_TEST = 1.
    static constexpr Record SLAVEID = field("SLAVEID", 0xE5, 5, 3);
    // The upper two of the three SLAVEID bits; writing CMD leaves the lowest of them, IDA_TEST, to
    // be set by itself.
    static constexpr Record CMD = field("CMD", 0xE5, 5, 4);
    static constexpr Record IDA_TEST = bit("IDA_TEST", 0xE5, 3);
    static constexpr Record EN_MO = bit("EN_MO", 0xE5, 1);
    static constexpr Record HOLDCDM = bit("HOLDCDM", 0xE5, 0);

    // Configuration
    static constexpr Record FREQR = field("FREQR", 0xE6, 7, 5);
    // Shares the register with FREQR, which has the upper three bits: FREQR = 2 and FREQS = 3 make
    // 0x43.
    static constexpr Record FREQS = field("FREQS", 0xE6, 4, 0);
    static constexpr Record NOCRC = bit("NOCRC", 0xE7, 1);
    static constexpr Record SINGLEBANK = bit("SINGLEBANK", 0xE7, 0);
    static constexpr Record FREQAGS = field("FREQAGS", 0xE8, 7, 0);
    static constexpr Record MO_BUSY = field("MO_BUSY", 0xE9, 7, 0);
    static constexpr Record REVISION = field("REVISION", 0xEA, 7, 0);
    static constexpr Record VERSION = field("VERSION", 0xEB, 7, 0);
    static constexpr Record SLAVELOC5 = bit("SLAVELOC5", 0xEC, 4);
    // The second channel has the higher pair of bits, so CFGCH2 = 1 is 0x04 in the register, while
    // CFGCH1 = 1 is 0x01.
    static constexpr Record CFGCH2 = field("CFGCH2", 0xED, 3, 2);
    static constexpr Record CFGCH1 = field("CFGCH1", 0xED, 1, 0);
    // As in CHSEL, the value starts at bit 1: register bit 0 is value bit 1 and register bit 7 is
    // value bit 8, so the value needs nine bits although the register has eight.
    static constexpr Record ACTnSENS = field("ACTnSENS", 0xEF, 7, 0, 1);

    // Status; a leading n marks a bit that is 0 when its error has occurred
    static constexpr Record nERR = bit("nERR", 0xF0, 7);
    // This register, 0xF0, is the statusRegister of package.h, so its flags arrive with every
    // reply whether or not it was asked for.
    static constexpr Record nAGSERR = bit("nAGSERR", 0xF0, 6);
    static constexpr Record nDELAYERR = bit("nDELAYERR", 0xF0, 5);
    static constexpr Record nSCDERR = bit("nSCDERR", 0xF0, 4);
    static constexpr Record nREGERR = bit("nREGERR", 0xF0, 3);
    // REGEND and EOT have no leading n and are not inverted, unlike the five error bits above
    // them. A status of 0xF9 reads as no error, REGEND 0 and EOT 1.
    static constexpr Record REGEND = bit("REGEND", 0xF0, 2);
    static constexpr Record EOT = bit("EOT", 0xF0, 0);
    // The SVALID bits take the odd positions 1, 3, 5 and 7 of a register; no field here names the
    // even ones. A register value of 0x0A means slots 1 and 2.
    static constexpr Record SVALID1 = bit("SVALID1", 0xF1, 1);
    static constexpr Record SVALID2 = bit("SVALID2", 0xF1, 3);
    static constexpr Record SVALID3 = bit("SVALID3", 0xF1, 5);
    static constexpr Record SVALID4 = bit("SVALID4", 0xF1, 7);
    // The pattern starts again at bit 1 of the next register, so slot n and slot n + 4 have the
    // same position in 0xF1 and 0xF2.
    static constexpr Record SVALID5 = bit("SVALID5", 0xF2, 1);
    static constexpr Record SVALID6 = bit("SVALID6", 0xF2, 3);
    static constexpr Record SVALID7 = bit("SVALID7", 0xF2, 5);
    static constexpr Record SVALID8 = bit("SVALID8", 0xF2, 7);
    static constexpr Record CDMTIMEOUT = bit("CDMTIMEOUT", 0xF3, 7);
    static constexpr Record CDSSEL = bit("CDSSEL", 0xF3, 6);
    // Six bits beside two flags, so the byte has to be masked before it is used as a number: 0xC5
    // means both flags set and REGBYTES = 5.
    static constexpr Record REGBYTES = field("REGBYTES", 0xF3, 5, 0);

    // Instructions
    static constexpr Record BREAK = bit("BREAK", 0xF4, 7);
    static constexpr Record HOLDBANK = bit("HOLDBANK", 0xF4, 6);
    static constexpr Record SWBANK = bit("SWBANK", 0xF4, 5);
    static constexpr Record INIT = bit("INIT", 0xF4, 4);
    // The value stands one bit up, because AGS has bit 0: INSTR = 2 is 0x04 in the register. The
    // whole register is made of instruction fields, so a byte written for one of them also sets
    // the others.
    static constexpr Record INSTR = field("INSTR", 0xF4, 3, 1);
    static constexpr Record AGS = bit("AGS", 0xF4, 0);

    // The lines
    static constexpr Record MAVO = bit("MAVO", 0xF5, 7);
    static constexpr Record MAFO = bit("MAFO", 0xF5, 6);
    static constexpr Record MAVS = bit("MAVS", 0xF5, 5);
    static constexpr Record MAFS = bit("MAFS", 0xF5, 4);
    // Two bits in the middle of the line bits: CFGIF = 3 is 0x0C in the register.
    static constexpr Record CFGIF = field("CFGIF", 0xF5, 3, 2);
    static constexpr Record ENTEST = bit("ENTEST", 0xF5, 1);
    static constexpr Record CLKENI = bit("CLKENI", 0xF5, 0);
    // The two channels alternate, with CDS and SL of channel 2 in bits 3 and 2 and those of
    // channel 1 in bits 1 and 0. A value of 0x09 means CDS2 and SL1 are set.
    static constexpr Record CDS2 = bit("CDS2", 0xF8, 3);
    static constexpr Record SL2 = bit("SL2", 0xF8, 2);
    static constexpr Record CDS1 = bit("CDS1", 0xF8, 1);
    static constexpr Record SL1 = bit("SL1", 0xF8, 0);
    static constexpr Record SWBANKFAILS = bit("SWBANKFAILS", 0xFB, 0);

    /// The numbered fields by their number, from 1.
    using Table = std::map<int, const Record&>;
    // A map of references has no usable operator[], so look a field up with find(), or with at(),
    // which throws std::out_of_range for 0 or for a number past the last.
    static const Table SCDATA;
    static const Table RDATA;
    static const Table GRAYS;
    static const Table LSTOP;
    static const Table ENSCD;
    static const Table SCDLEN;
    static const Table SELCRCS;
    static const Table SCRCLEN;
    static const Table SCRCPOLY;
    static const Table SCRCSTART;
    // The numbers run from 1 to 8 like the slots, although the entries are spread over two
    // registers.
    static const Table SVALID;

    /// All fields, in register order.
    static const std::vector<const Record*> parameters;
};

}  // namespace biss::master

namespace chip {

/// The name and the register addresses, for instance "SCRCSTART1: (195,194)".
std::ostream& operator<<(std::ostream& stream, const Parameter& parameter);

}  // namespace chip
