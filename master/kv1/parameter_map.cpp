/*
 * Defines the fields of the KV1's registers as static objects that describe where each value lies.
 * The helper functions turn an address and a bit range into a parameter, whose constructor enters
 * it in the common list and, for a numbered family, in that family's table. All of this happens
 * during static initialization, from top to bottom of this file. The order relative to statics in
 * other source files is not fixed, so their initializers must not rely on the list or the tables.
 */
#include "master/kv1/parameter_map.h"

#include <ostream>

#include "master/kv1/registers.h"

namespace biss::master {
namespace {

using Map = Kv1ParameterMap;
using Parameter = Map::Parameter;

constexpr std::uint32_t topBit = 7;

/// The bits `high` to `low` of one register, which hold the value from its bit `lowestValueBit` on.
struct Bits {
    std::uint8_t address;
    std::uint32_t high;
    // Left out, it makes a field of a single bit: {0xC0, 7} is bit 7 alone, with length 1. It is
    // initialized from `high`, which therefore has to be declared first.
    std::uint32_t low = high;
    std::uint32_t lowestValueBit = 0;

    std::uint32_t length() const { return high - low + 1; }

    // Gives one area with one piece. For {0xC1, 6, 0, 1} the value bits 7 to 1 lie in register
    // bits 6 to 0, and length() is 7, the number of stored bits. For {0xC0, 5, 0} value and
    // register bits have the same numbers, 5 to 0.
    std::vector<Parameter::Area> areas() const {
        return {{lowestValueBit + high - low, lowestValueBit, {{address, high, low}}}};
    }
};

// A parameter cannot be copied, so the braces build it directly in the static object that is being
// defined. The address that its constructor records is therefore the final one. Building it in a
// local variable first would not compile.
Parameter field(const std::string& name, const Bits& bits) {
    return {name, bits.length(), bits.areas()};
}

// The number forms both the name and the table key, so the two cannot disagree: "GRAY" and 2 give
// the name GRAY2 under key 2.
Parameter member(const std::string& family, Map::Table& table, int number, const Bits& bits) {
    return {family + std::to_string(number), bits.length(), bits.areas(), add_to(&table, number)};
}

/// Eight registers, the least significant byte first.
Parameter scData(int number, std::uint8_t firstAddress) {
    constexpr std::uint32_t length = 64;
    Parameter::Area area{length - 1, 0, {}};
    // The pieces run from the most significant byte down. With a first address of 0x08, value bits
    // 63 to 56 are in 0x0F and bits 7 to 0 are in 0x08. The counter must be signed, or the loop
    // would not end.
    for (int byte = 7; byte >= 0; --byte) {
        area.pieces.push_back({static_cast<std::uint8_t>(firstAddress + byte), topBit, 0});
    }
    return {"SCDATA" + std::to_string(number), length, {area}, add_to(&Map::SCDATA, number)};
}

Parameter rData(int number) {
    // Numbers start at 1, so RDATA1 is the slave data register itself and RDATA32 lies 31
    // registers above it.
    const auto address = static_cast<std::uint8_t>(kv1::slaveDataRegister + number - 1);
    return member("RDATA", Map::RDATA, number, {address, topBit, 0});
}

}  // namespace

Parameter::Parameter(const std::string& name, std::uint32_t bitLength, const std::vector<Area>& areas)
    : Parameter_dyn(name, bitLength, areas) {
    parameters.push_back(this);
}

// The delegated constructor enters the parameter in the list before the registrar runs. If the
// registrar throws, the destructor still runs and takes the entry out of the list again.
Parameter::Parameter(const std::string& name, std::uint32_t bitLength, const std::vector<Area>& areas,
                     const Registrar& registrar)
    : Parameter(name, bitLength, areas) {
    registrar(this);
}

Parameter::~Parameter() {
    // Static objects are destroyed in reverse order, so the list, defined before the fields, still
    // exists when they remove themselves.
    std::erase(parameters, this);
}

Parameter::Registrar add_to(Map::Table* table, int key) {
    // The table stores a reference, not a copy, so a parameter must live as long as its entry is
    // used. The lambda captures the pointer and the key by value and may outlive this call.
    return [table, key](const Parameter* parameter) { table->emplace(key, *parameter); };
}

std::ostream& operator<<(std::ostream& stream, const Parameter& parameter) {
    std::string addresses;
    for (const std::uint8_t address : parameter.registerAddresses()) {
        if (!addresses.empty()) addresses += ',';
        addresses += std::to_string(address);
    }
    // std::to_string keeps the length decimal whatever number format is set on the stream.
    return stream << parameter.name() << ": len = " << std::to_string(parameter.bitLength()) << '('
                  << addresses << ')';
}

// The list and the tables come first: the parameters enter themselves.
std::vector<const Parameter*> Map::parameters;
Map::Table Map::SCDATA, Map::RDATA, Map::ACTnSENS, Map::ENSENS, Map::SDLEN, Map::INVCRCS, Map::SENSCRCPOLY,
    Map::GRAY, Map::SVALID;

// The three blocks of eight bytes adjoin: 0x00 to 0x07, 0x08 to 0x0F and 0x10 to 0x17.
const Parameter Map::SCDATA1 = scData(1, 0x00);
const Parameter Map::SCDATA2 = scData(2, 0x08);
const Parameter Map::SCDATA3 = scData(3, 0x10);

const Parameter Map::IDS = field("IDS", {0x80, 7, 0});
const Parameter Map::RDATA1 = rData(1);
const Parameter Map::RDATA2 = rData(2);
const Parameter Map::RDATA3 = rData(3);
const Parameter Map::RDATA4 = rData(4);
const Parameter Map::RDATA5 = rData(5);
const Parameter Map::RDATA6 = rData(6);
const Parameter Map::RDATA7 = rData(7);
const Parameter Map::RDATA8 = rData(8);
const Parameter Map::RDATA9 = rData(9);
const Parameter Map::RDATA10 = rData(10);
const Parameter Map::RDATA11 = rData(11);
const Parameter Map::RDATA12 = rData(12);
const Parameter Map::RDATA13 = rData(13);
const Parameter Map::RDATA14 = rData(14);
const Parameter Map::RDATA15 = rData(15);
const Parameter Map::RDATA16 = rData(16);
const Parameter Map::RDATA17 = rData(17);
const Parameter Map::RDATA18 = rData(18);
const Parameter Map::RDATA19 = rData(19);
const Parameter Map::RDATA20 = rData(20);
const Parameter Map::RDATA21 = rData(21);
const Parameter Map::RDATA22 = rData(22);
const Parameter Map::RDATA23 = rData(23);
const Parameter Map::RDATA24 = rData(24);
const Parameter Map::RDATA25 = rData(25);
const Parameter Map::RDATA26 = rData(26);
const Parameter Map::RDATA27 = rData(27);
const Parameter Map::RDATA28 = rData(28);
const Parameter Map::RDATA29 = rData(29);
const Parameter Map::RDATA30 = rData(30);
const Parameter Map::RDATA31 = rData(31);
const Parameter Map::RDATA32 = rData(32);

// A polynomial's bit 0 is always set, and is not stored.
const Parameter Map::ACTnSENS1 = member("ACTnSENS", ACTnSENS, 1, {0xC0, 7});
const Parameter Map::ENSENS1 = member("ENSENS", ENSENS, 1, {0xC0, 6});
const Parameter Map::SDLEN1 = member("SDLEN", SDLEN, 1, {0xC0, 5, 0});
const Parameter Map::INVCRCS1 = member("INVCRCS", INVCRCS, 1, {0xC1, 7});
const Parameter Map::SENSCRCPOLY1 = member("SENSCRCPOLY", SENSCRCPOLY, 1, {0xC1, 6, 0, 1});
const Parameter Map::GRAY1 = member("GRAY", GRAY, 1, {0xC2, 7});

// The three channels share one layout, four addresses apart: channel n starts at 0xC0 + 4 * (n -
// 1), which puts GRAY3 in 0xCA.
const Parameter Map::ACTnSENS2 = member("ACTnSENS", ACTnSENS, 2, {0xC4, 7});
const Parameter Map::ENSENS2 = member("ENSENS", ENSENS, 2, {0xC4, 6});
const Parameter Map::SDLEN2 = member("SDLEN", SDLEN, 2, {0xC4, 5, 0});
const Parameter Map::INVCRCS2 = member("INVCRCS", INVCRCS, 2, {0xC5, 7});
const Parameter Map::SENSCRCPOLY2 = member("SENSCRCPOLY", SENSCRCPOLY, 2, {0xC5, 6, 0, 1});
const Parameter Map::GRAY2 = member("GRAY", GRAY, 2, {0xC6, 7});

const Parameter Map::ACTnSENS3 = member("ACTnSENS", ACTnSENS, 3, {0xC8, 7});
const Parameter Map::ENSENS3 = member("ENSENS", ENSENS, 3, {0xC8, 6});
const Parameter Map::SDLEN3 = member("SDLEN", SDLEN, 3, {0xC8, 5, 0});
const Parameter Map::INVCRCS3 = member("INVCRCS", INVCRCS, 3, {0xC9, 7});
const Parameter Map::SENSCRCPOLY3 = member("SENSCRCPOLY", SENSCRCPOLY, 3, {0xC9, 6, 0, 1});
const Parameter Map::GRAY3 = member("GRAY", GRAY, 3, {0xCA, 7});

// WNR and REGADR share a register, so a change to one must keep the bits of the other. WNR 1 with
// REGADR 0x12 makes the byte 0x92.
const Parameter Map::WNR = field("WNR", {0xE2, 7});
const Parameter Map::REGADR = field("REGADR", {0xE2, 6, 0});
const Parameter Map::REGNUM = field("REGNUM", {0xE3, 4, 0});
const Parameter Map::REGVERS = field("REGVERS", {0xE5, 6});
const Parameter Map::SLAVEID = field("SLAVEID", {0xE5, 5, 3});

const Parameter Map::FREQR = field("FREQR", {0xE6, 7, 5});
const Parameter Map::FREQS = field("FREQS", {0xE6, 4, 0});
const Parameter Map::FREQAGS = field("FREQAGS", {0xE8, 7, 0});
const Parameter Map::REVISION = field("REVISION", {0xEA, 7, 0});
const Parameter Map::VERSION = field("VERSION", {0xEB, 7, 0});
const Parameter Map::SELSSI1 = field("SELSSI1", {0xED, 1});
const Parameter Map::BISSMOD1 = field("BISSMOD1", {0xED, 0});

const Parameter Map::nERR = field("nERR", {0xF0, 7});
const Parameter Map::nWDERR = field("nWDERR", {0xF0, 6});
const Parameter Map::nSENSERR = field("nSENSERR", {0xF0, 4});
const Parameter Map::nREGERR = field("nREGERR", {0xF0, 3});
const Parameter Map::REGEND = field("REGEND", {0xF0, 2});
// The same bit position that waitForFrameEnd tests in the status byte.
const Parameter Map::EOT = field("EOT", {0xF0, 0});
// Channel n has bit 2n - 1. The definitions run from 3 down to 1, and so does the list of
// parameters, but the table is sorted by number and yields 1 first.
const Parameter Map::SVALID3 = member("SVALID", SVALID, 3, {0xF1, 5});
const Parameter Map::SVALID2 = member("SVALID", SVALID, 2, {0xF1, 3});
const Parameter Map::SVALID1 = member("SVALID", SVALID, 1, {0xF1, 1});
const Parameter Map::CDMTIMEOUT = field("CDMTIMEOUT", {0xF3, 7});
const Parameter Map::REG = field("REG", {0xF3, 6});
const Parameter Map::REGBYTES = field("REGBYTES", {0xF3, 4, 0});

const Parameter Map::BREAK = field("BREAK", {0xF4, 7});
const Parameter Map::UCREADSENS = field("UCREADSENS", {0xF4, 6});
const Parameter Map::SWRAMBANK = field("SWRAMBANK", {0xF4, 5});
const Parameter Map::INIT = field("INIT", {0xF4, 4});
const Parameter Map::REGCMD = field("REGCMD", {0xF4, 3});
const Parameter Map::GETSENS0 = field("GETSENS0", {0xF4, 2});
const Parameter Map::GETSENS1 = field("GETSENS1", {0xF4, 1});
const Parameter Map::AGS = field("AGS", {0xF4, 0});

const Parameter Map::MAVS = field("MAVS", {0xF5, 5});
const Parameter Map::MAFS = field("MAFS", {0xF5, 4});
const Parameter Map::IDDQ = field("IDDQ", {0xF5, 2});
const Parameter Map::IFTEST = field("IFTEST", {0xF5, 1});
const Parameter Map::CLKENI = field("CLKENI", {0xF5, 0});
// Despite the digit in their names, REG1 and SL1 belong to no family table and are found only
// through the list.
const Parameter Map::REG1 = field("REG1", {0xF8, 1});
const Parameter Map::SL1 = field("SL1", {0xF8, 0});

}  // namespace biss::master
