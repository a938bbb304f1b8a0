/*
 * Checks the registers that the handle derives from its parameters, for several masters told apart
 * by interface type, version and revision. One table compares the computed image without writing
 * it; the other tests program a simulated master, record the writes, and read the configuration
 * back. program() is the shared step: it clears the record, writes the parameters and returns the
 * addresses in the order they were written.
 */
#include <map>

#include "tests/src/handle_bench.h"

namespace legacy {
namespace {

using sim::Bytes;
using enum InterfaceType;

// An aggregate, so a table row may stop early and leave the rest at 0: {0, 32, 0x43, 1} is channel
// 0 with 32 bits, polynomial 0x43 and inversion, but no start or closing value.
struct Channel {
    std::uint32_t number = 0;
    std::uint32_t length = 0;
    std::uint32_t polynomial = 0;
    std::uint32_t invert = 0;
    std::uint32_t start = 0;
    std::uint32_t closing = 0;
};

struct Master {
    InterfaceType type;
    std::uint8_t version;
    std::uint8_t revision;
};

constexpr Master kv2{kv2u, 0x52, 4};
constexpr Master firstGeneration{kv1u, 0x83, 0};
constexpr Master extended{kv1u, 0xC0, 1};

// Sets all five parameters, zeros included, so that a channel in a row never inherits a default of
// the handle.
void configure(LegacyBissHandle& handle, const Channel& channel) {
    handle.SetFrameParam(channel.number, FrameParam::ScdLength, channel.length);
    handle.SetFrameParam(channel.number, FrameParam::ScdCrcPoly, channel.polynomial);
    handle.SetFrameParam(channel.number, FrameParam::ScdCrcInvert, channel.invert);
    handle.SetFrameParam(channel.number, FrameParam::Crcs, channel.start);
    handle.SetFrameParam(channel.number, FrameParam::CrcClosingValue, channel.closing);
}

// A row for 32 bits and polynomial 0x43 traces like this: the CRC takes six bits and leaves 26 of
// data, so 0xC0 holds 0x40 + 25 = 0x59, and 0xC1 holds 0x43 shifted right by one, 0x21, or 0xA1
// with the top bit set. With a start value on kv2 the whole 32 bits count as data, 0x40 + 31 =
// 0x5F, and the CRC register is 0.
struct ImageCase {
    const char* name;
    Master master;
    std::vector<Channel> channels;
    // Address and expected value. Registers not listed are not compared, so a row names just those
    // that its parameters are meant to affect.
    std::map<std::uint32_t, std::uint32_t> registers;
    // The image is compared even when an error is expected. A channel of 80 bits gives
    // InvalidValue and still leaves 0x7F in 0xC0.
    Result result = Result::Ok;
    std::uint32_t protocol = 0;
};

// clang-format off
const ImageCase imageCases[] = {
    {"defaults", kv2, {}, {{0xC0, 0}, {0xE5, 1}, {0xE6, 0x44}, {0xE8, 124}, {0xEC, 1}, {0xED, 0x55}, {0xEE, 0x55}}},
    {"BiSS B, no MO line", {kv2u, 0x52, 3}, {}, {{0xE5, 0}, {0xED, 0}, {0xEE, 0}}, Result::Ok, 1},
    {"SSI", kv2, {}, {{0xED, 0xAA}, {0xEE, 0xAA}}, Result::Ok, 2},
    {"plain CRC", kv2, {{0, 32, 0x43}}, {{0xC0, 0x59}, {0xC1, 0x21}, {0xC2, 0}}},
    {"inverted CRC", kv2, {{0, 32, 0x43, 1}}, {{0xC0, 0x59}, {0xC1, 0xA1}}},
    {"KV3U", {kv3u, 0x52, 4}, {{0, 32, 0x43}, {1, 8, 0, 1}}, {{0xC1, 0xA1}, {0xC4, 0x47}, {0xC5, 0}}},
    {"version 0x84", {kv1u, 0x84, 1}, {{7, 20, 0x13}}, {{0xDC, 0x4F}, {0xDD, 0x89}}},
    {"start value", kv2, {{0, 32, 0x43, 1, 5}}, {{0xC0, 0x5F}, {0xC1, 0}}},
    {"closing value", kv2, {{0, 32, 0x43, 0, 0, 1}}, {{0xC0, 0x5F}, {0xC1, 0}}},
    {"wide CRC", kv2, {{0, 48, 0x11021}}, {{0xC0, 0x6F}, {0xC1, 0}}},
    {"long channel", kv2, {{2, 70, 0x43, 0, 5}}, {{0xC8, 0x7F}, {0xCC, 0x45}}},
    {"70 bits, CRC in the master", kv2, {{2, 70, 0x43}}, {{0xC8, 0x7F}, {0xCC, 0}}},
    {"too long", kv2, {{0, 80}}, {{0xC0, 0x7F}, {0xC4, 0}}, Result::InvalidValue},
    {"shorter than its CRC", kv2, {{0, 3, 0x43}}, {{0xC0, 0x7F}}, Result::InvalidValue},
    {"ninth block", kv2, {{7, 70, 0x43, 0, 5}}, {{0xDC, 0x7F}, {0xE0, 0}}, Result::InvalidValue},
    {"first generation", firstGeneration, {{0, 32, 0x43, 1, 5}}, {{0xC0, 0x59}, {0xC2, 0x80}, {0xC6, 0x80}, {0xED, 0}}},
    {"first generation, SSI", firstGeneration, {{0, 13}}, {{0xC0, 0xCC}, {0xC2, 0}, {0xC4, 0x80}}, Result::Ok, 2},
    {"first generation, too long", firstGeneration, {{0, 70}}, {{0xC0, 0x7F}}, Result::InvalidValue},
    {"extended, padded", extended, {{0, 32, 0x43, 0, 5}}, {{0xC0, 0x59}, {0xC1, 0xA1}, {0xC2, 5}, {0xC4, 0x5F}, {0xC8, 0}}},
    {"extended, full", extended, {{0, 64, 0x11021}}, {{0xC0, 0x6F}, {0xC1, 16}, {0xC4, 0}}},
    {"second extended version", {kv1u, 0xC2, 1}, {{0, 32, 0x43, 0, 5}}, {{0xC0, 0x5F}, {0xC2, 0}, {0xC4, 0x7F}}},
};
// clang-format on

TEST(MasterImage, FollowsFromTheParameters) {
    for (const auto& each : imageCases) {
        SCOPED_TRACE(each.name);
        HandleBench bench{each.master.type};
        bench.openAs(each.master.version, each.master.revision);
        bench.handle.SetComParam(ComParam::Protocol, each.protocol);
        for (const auto& channel : each.channels) configure(bench.handle, channel);

        EXPECT_EQ(bench.handle.ComputeMasterImage(), each.result);
        // The copy supplies the addresses, and its values are overwritten with those of the
        // handle. Comparing whole maps then shows every differing register of a row in one
        // failure.
        auto image = each.registers;
        for (auto& [address, value] : image) {
            EXPECT_EQ(bench.handle.GetMasterRegister(address, value), Result::Ok);
        }
        EXPECT_EQ(image, each.registers);
    }
    std::uint32_t value = 0;
    // 256 is the first address that does not fit in a byte. It is refused even by a handle that
    // was never opened.
    EXPECT_EQ(LegacyBissHandle{}.GetMasterRegister(256, value), Result::InvalidAddress);
}

/// The addresses that WriteMasterParams writes.
Bytes program(HandleBench& bench, bool onlyIfChanged, Result expected = Result::Ok) {
    // Clearing first leaves just the writes of this call. They stay in the master after the
    // return, so a caller can also compare the values.
    bench.master().writes.clear();
    bench.master().recording = true;
    EXPECT_EQ(bench.handle.WriteMasterParams(onlyIfChanged), expected);
    Bytes addresses;
    for (const auto& write : bench.master().writes) addresses.push_back(write.address);
    return addresses;
}

TEST(MasterProgramming, WritesEachMastersRegistersInOrder) {
    const struct {
        Master master;
        Bytes before;
        // The block from 0xC0 up to and including this address is written in ascending order
        // between before and after. It has to stay below 0xFF, or the 8-bit loop counter below
        // would wrap and never end.
        std::uint8_t lastChannelRegister;
        Bytes after;
    } cases[] = {{kv2, {0xE5, 0xE9, 0xE6, 0xE8}, 0xDF, {0xEC, 0xED, 0xEE}},
                 {firstGeneration, {0xF5, 0xE6, 0xE8}, 0xCB, {}},
                 {{parallelSerial, 0x83, 1}, {0xF5, 0xE6, 0xE8}, 0xCB, {0xEC, 0xED, 0xEE}},
                 {{kv1u, 0x48, 3}, {0xE6, 0xE8}, 0xD7, {0xEC, 0xED, 0xEE}}};
    for (const auto& each : cases) {
        Bytes expected = each.before;
        for (std::uint8_t address = 0xC0; address <= each.lastChannelRegister; ++address) {
            expected.push_back(address);
        }
        for (const auto address : each.after) expected.push_back(address);

        HandleBench bench{each.master.type};
        bench.openAs(each.master.version, each.master.revision);
        EXPECT_EQ(program(bench, true), expected);
        // Nothing has changed since the first pass, so nothing is written. After the new length
        // only channel 1 differs: its registers start at 0xC0 + 4 = 0xC4, and 13 bits become 0x40
        // + 12 = 0x4C. Passing false writes the full sequence again.
        EXPECT_EQ(program(bench, true), Bytes{});
        bench.handle.SetFrameParam(1, FrameParam::ScdLength, 13);
        EXPECT_EQ(program(bench, true), Bytes{0xC4});
        EXPECT_EQ(bench.master().readRegister(0xC4), 0x4C);
        EXPECT_EQ(program(bench, false), expected);
    }
}

TEST(MasterProgramming, RefusesMoreChannelsThanTheMasterHas) {
    HandleBench bench{kv1u};
    bench.open();
    // Index 3 is a fourth channel. The refusal has to come before the first write, so that the
    // master is not left half programmed.
    bench.handle.SetFrameParam(3, FrameParam::ScdLength, 8);
    EXPECT_EQ(program(bench, false, Result::TooManyDataChannels), Bytes{});
}

TEST(MasterProgramming, AWriteThatWasLostIsMadeByTheNextAttempt) {
    HandleBench bench{kv1u};
    bench.open();
    program(bench, true);
    bench.handle.SetFrameParam(0, FrameParam::ScdLength, 13);
    // Makes the write of the new length fail. The handle must not take the register for
    // programmed, or the next call, which writes only changes, would skip it and 0xC0 would keep
    // its old value.
    bench.stream().writeErrors = {4};
    EXPECT_EQ(program(bench, true, Result::UsbError), Bytes{});
    program(bench, true);
    EXPECT_EQ(bench.master().readRegister(0xC0), 0x4C);
}

TEST(MasterProgramming, ReadsTheConfigurationBack) {
    HandleBench bench{kv1u};
    bench.open();
    const RegisterPair registers[] = {{0xF5, 1},    {0xE6, 0xB3}, {0xC4, 0xD9}, {0xC5, 0xA1},
                                      {0xC6, 0x80}, {0xEC, 5},    {0xED, 0x08}, {0xEE, 0x40}};
    for (const auto& [address, value] : registers) bench.master().writeRegister(address, value);
    ASSERT_EQ(bench.handle.ReadMasterParams(), Result::Ok);

    const auto& store = bench.handle.parameters();
    const auto row = [&](std::uint32_t channel) {
        std::vector<std::uint32_t> values(9);
        for (std::uint32_t id = 0; id < 9; ++id) store.GetChannelValue(channel, id, values[id]);
        return values;
    };
    EXPECT_THAT(row(1), testing::ElementsAre(0, 0, 26, 0, 1, 0, 1, 1, 0));
    EXPECT_THAT(row(7), testing::ElementsAre(0, 0, 0, 0, 0, 1, 0, 0, 0));
    // 0xC5 was set to 0xA1. Without its top bit that is 0x21, and 0x21 shifted left with the
    // lowest term added is 0x43; the top bit is the inversion.
    EXPECT_EQ(store.frameValue(1, FrameParam::ScdCrcPoly), 0x43U);
    EXPECT_EQ(store.frameValue(1, FrameParam::ScdCrcInvert), 1U);
    // Both frequencies share 0xE6: the low five bits of 0xB3 are 0x13 and the upper three are 5.
    EXPECT_EQ(bench.comParam(ComParam::FreqScd), 0x13U);
    EXPECT_EQ(bench.comParam(ComParam::FreqReg), 5U);
    EXPECT_EQ(bench.comParam(ComParam::SlaveLoc), 5U);

    // A read that fails has no value to offer.
    bench.adapter().unplug();
    EXPECT_EQ(bench.handle.ReadMasterParams(), Result::UsbError);
    // Still the 1 that was put into 0xF5 above, so the failed read has stored nothing in its
    // place.
    EXPECT_EQ(bench.comParam(ComParam::Clkeni), 1U);
}

// The CRC register holds the polynomial without its lowest term, and a top bit that means "inverted" or,
// on the newer masters, "has a CRC". A master that checks every CRC holds the width of a wide polynomial.
TEST(MasterProgramming, ReadsBackTheCrcItProgrammed) {
    // Rows whose register is 0 despite a polynomial show what a read cannot recover. The wide CRC
    // of the extended master leaves only its width, 16, from which 0x10001 is made in place of
    // 0x11021.
    const struct {
        const char* name;
        Master master;
        Channel channel;
        std::uint8_t crcRegister;
        // What the register alone tells a channel that had no CRC: polynomial and inversion.
        std::uint32_t polynomial;
        std::uint32_t invert;
    } cases[] = {
        {"plain CRC", kv2, {0, 32, 0x43}, 0x21, 0x43, 0},
        {"inverted CRC", kv2, {0, 32, 0x13, 1}, 0x89, 0x13, 1},
        {"inverted, no CRC", kv2, {0, 32, 0, 1}, 0x80, 0, 1},
        {"no CRC", kv2, {0, 32}, 0, 0, 0},
        {"start value", kv2, {0, 32, 0x43, 1, 5}, 0, 0, 0},
        {"wide CRC", kv2, {0, 48, 0x11021}, 0, 0, 0},
        {"KV3U", {kv3u, 0x52, 4}, {0, 32, 0x43}, 0xA1, 0x43, 0},
        {"KV3U, inverted", {kv3u, 0x52, 4}, {0, 32, 0x43, 1}, 0xA1, 0x43, 0},
        {"KV3U, no CRC", {kv3u, 0x52, 4}, {0, 32, 0, 1}, 0, 0, 0},
        {"version 0x84", {kv1u, 0x84, 1}, {0, 20, 0x13}, 0x89, 0x13, 0},
        {"extended", extended, {0, 32, 0x43, 1, 5}, 0xA1, 0x43, 0},
        {"extended, wide CRC", extended, {0, 64, 0x11021}, 16, 0x10001, 0},
        {"extended, 7-bit wide CRC", extended, {0, 64, 0x100}, 7, 0x100, 0},
        {"extended, no CRC", extended, {0, 32, 0, 1}, 0, 0, 0},
        {"first generation", firstGeneration, {0, 32, 0x43, 1}, 0xA1, 0x43, 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        HandleBench bench{each.master.type};
        bench.openAs(each.master.version, each.master.revision);
        configure(bench.handle, each.channel);
        const auto crc = [&] {
            return std::pair{bench.handle.parameters().frameValue(0, FrameParam::ScdCrcPoly),
                             bench.handle.parameters().frameValue(0, FrameParam::ScdCrcInvert)};
        };
        program(bench, false);
        // A copy, because the next program() clears the record.
        const auto registers = bench.master().writes;
        // A failed ASSERT leaves the whole test, so the rows after it are not run.
        ASSERT_EQ(bench.master().readRegister(0xC1), each.crcRegister);

        ASSERT_EQ(bench.handle.ReadMasterParams(), Result::Ok);
        // The handle still knows the CRC here, so reading must not replace it with the poorer
        // version from the register. In the row with a start value the register is 0, yet 0x43 and
        // the inversion have to survive.
        EXPECT_EQ(crc(), std::pair(each.channel.polynomial, each.channel.invert));

        // Now the handle forgets the CRC, and the read has to rely on the register.
        bench.handle.SetFrameParam(0, FrameParam::ScdCrcPoly, 0);
        bench.handle.SetFrameParam(0, FrameParam::ScdCrcInvert, 0);
        ASSERT_EQ(bench.handle.ReadMasterParams(), Result::Ok);
        EXPECT_EQ(crc(), std::pair(each.polynomial, each.invert));
        program(bench, false);
        // What was read back, even a substitute polynomial, has to program the same addresses and
        // values as the original parameters.
        EXPECT_EQ(bench.master().writes, registers);
    }
}

}  // namespace
}  // namespace legacy
