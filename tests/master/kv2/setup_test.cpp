/*
 * Checks the driver's settings and its start-up of the line by the registers they write. Each test
 * builds a `Rig`, whose log starts after the driver's own start, calls the driver and compares the
 * address and value pairs or just the instructions in 0xF4. Values the master cannot take must be
 * refused before anything is written. The rest covers waiting, time estimates and direct register
 * access.
 */
#include <limits>
#include <vector>

#include "master/kv2/parameter_map.h"
#include "tests/master/kv2/rig.h"
#include "tests/support/unmet_settings.h"

namespace kv2_test {
namespace {

using namespace biss::exception;
using Field = biss::master::Kv2ParameterMap;

constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(Kv2Setup, StartsWithTheDefaultsAndAnInitFrame) {
    Rig rig;
    // The rig has cleared the log after its own driver was built, so a second driver on the same
    // controller shows what construction writes.
    const Kv2 fresh(&rig.controller);
    EXPECT_THAT(rig.writtenPairs(), ElementsAre(Bytes{0xE6, 4}, Bytes{0xE8, 124}, Bytes{0xED, 1},
                                                Bytes{0xE5, 0x40}, Bytes{0xF4, stop}, Bytes{0xF4, init}));
    EXPECT_EQ(fresh.masterClock(), 2e6);
    EXPECT_EQ(fresh.frameRate(), infinity);
}

TEST(Kv2Setup, WritesTheCodesOfClocksAndRates) {
    const auto clock = &Kv2::setMasterClock;
    const auto rate = &Kv2::setFrameRate;
    const auto divisor = &Kv2::setBissBRegisterCommunicationClockDivisor;
    // Clock codes up to 15 give 10 MHz / (code + 1), so 9 is 1 MHz; those from 17 give 1 MHz /
    // (code - 15), so 31 is 62.5 kHz. Rate codes up to 99 give 1 MHz / (code + 1), and with bit 7
    // set 32 kHz / (low bits + 1), so 131 is 8 kHz. The order of the rows matters: clock and
    // divisor share 0xE6, and each must keep the other's bits, as in 0xFF and then 0xE4.
    const struct {
        void (Kv2::*set)(double);
        double value;
        Bytes written;
    } cases[] = {
        {clock, 10e6, {0xE6, 0}},   {clock, 1e6, {0xE6, 9}},      {clock, 625e3, {0xE6, 15}},
        {clock, 500e3, {0xE6, 17}}, {clock, 333333, {0xE6, 18}},  {clock, 62500, {0xE6, 31}},
        {divisor, 2, {0xE6, 31}},   {divisor, 256, {0xE6, 0xFF}}, {clock, 2e6, {0xE6, 0xE4}},
        {rate, 1e6, {0xE8, 0}},     {rate, 10e3, {0xE8, 99}},     {rate, infinity, {0xE8, 124}},
        {rate, 0, {0xE8, 125}},     {rate, 0.5, {0xE8, 125}},     {rate, 8000, {0xE8, 131}},
        {rate, 250, {0xE8, 255}},
    };
    Rig rig;
    for (const auto& [set, value, written] : cases) {
        rig.record();
        (rig.driver.*set)(value);
        EXPECT_THAT(rig.writtenPairs(), ElementsAre(written)) << value;
    }
    EXPECT_EQ(rig.driver.bissBRegisterCommunicationClockDivisor(), 256);
    EXPECT_EQ(rig.driver.frameRate(), 250);
}

TEST(Kv2Setup, RefusesWhatTheMasterCannotDoAndNamesTheNearestValue) {
    Rig rig;
    Kv2& kv2 = rig.driver;
    using std::invalid_argument;
    EXPECT_THAT([&] { kv2.setMasterClock(1.5e6); },
                failsWith<invalid_argument>("setMasterClock frequency not supported"));
    EXPECT_THAT([&] { kv2.setFrameRate(100); },
                failsWith<invalid_argument>("setFrameRate frequency not supported"));
    EXPECT_THAT([&] { kv2.setBissBRegisterCommunicationClockDivisor(3); },
                failsWith<invalid_argument>(
                    "setBissBRegisterCommunicationClockDivisor masterClock divisor not supported"));
    EXPECT_THAT([&] { kv2.setPhysicalInterface(Kv2::PhysicalInterface::cmos); },
                failsWith<invalid_argument>("configure physical interface to a not supported type (CMOS)"));
    // Refusal comes before any request, so the master and the driver's stored clock stay as they
    // were.
    EXPECT_THAT(rig.wire().writes, IsEmpty());
    EXPECT_EQ(kv2.masterClock(), 2e6);

    // 625 kHz is 25 kHz away and 500 kHz is 100 kHz away. Requests beyond either end get the end
    // value, and divisor 3, halfway between 2 and 4, goes up.
    EXPECT_EQ(kv2.nearestMasterClock(600e3), 625e3);
    EXPECT_EQ(kv2.nearestMasterClock(1e9), 10e6);
    EXPECT_EQ(kv2.nearestMasterClock(0), 62500);
    EXPECT_EQ(kv2.nearestFrameRate(200), 250);
    EXPECT_EQ(kv2.nearestBissBRegisterCommunicationClockDivisor(3), 4);
    // False is the answer for values that the setters accept.
    EXPECT_FALSE(kv2.checkMasterClock(2e6) || kv2.checkFrameRate(250) || kv2.checkFrameRateStop() ||
                 kv2.checkBissBRegisterCommunicationClockDivisor(2));
}

TEST(Kv2Setup, TakesNoNotANumberAndOfTheInfinitiesOnlyAFrameRate) {
    Rig rig;
    for (const auto& setting : support::unmetSettings<Kv2>()) {
        SCOPED_TRACE(setting.value);
        // Moves the rate away from the fastest one before the log starts, so that a setting which
        // selects it has something to write.
        rig.driver.setFrameRate(250);
        rig.record();
        support::apply(rig.driver, setting);
        const std::vector<Bytes> fastest{{0xE8, 124}};
        // A setting without a failure text is accepted and selects the fastest rate; the others
        // must write nothing.
        EXPECT_EQ(rig.writtenPairs(), setting.failure.empty() ? fastest : std::vector<Bytes>{});
    }
    EXPECT_EQ(rig.driver.masterClock(), 2e6);
    EXPECT_EQ(rig.driver.bissBRegisterCommunicationClockDivisor(), 2);
}

TEST(Kv2Setup, SelectsProtocolsAndLineLevels) {
    Rig rig;
    rig.driver.setPhysicalInterface(Kv2::PhysicalInterface::ttl);
    for (const int protocol : {1, 2, 3}) rig.driver.setProtocol(static_cast<Kv2::Protocol>(protocol));
    rig.driver.setRegisterCommunicationProtocol(Kv2::RegisterCommunicationProtocol::bissB);
    // Three protocols in a row lead to two writes of 0xED, yet the last one counts as selected.
    // The line levels do not appear here because they are no register of the master.
    EXPECT_THAT(rig.writtenPairs(), ElementsAre(Bytes{0xED, 0}, Bytes{0xED, 2}, Bytes{0xE5, 0}));
    EXPECT_TRUE(rig.driver.isProtocol(static_cast<Kv2::Protocol>(3)));
    EXPECT_TRUE(rig.usb().ttlLevels());
    rig.driver.setPhysicalInterface(Kv2::PhysicalInterface::rs422);
    EXPECT_EQ(rig.controller.lineMode(), 0);
}

TEST(Kv2Setup, PreparesTheLineInTheWayOfEachProtocol) {
    // BiSS C and SSI send 14 frames after the stop, BiSS-B a single init. A master of revision 3
    // needs a stop after each SSI frame.
    const struct {
        const char* name;
        Kv2::Protocol protocol;
        Kv2::RegisterCommunicationProtocol registers;
        std::uint8_t revision;
        Bytes instructions;
    } cases[] = {
        {"BiSS C", Kv2::Protocol::bissC, Kv2::RegisterCommunicationProtocol::bissC, 4,
         joined({{stop}, repeated(Bytes{init}, 14)})},
        {"BiSS-B", Kv2::Protocol::bissB, Kv2::RegisterCommunicationProtocol::bissB, 4, {stop, init}},
        {"SSI", Kv2::Protocol::ssi, Kv2::RegisterCommunicationProtocol::bissC, 4,
         joined({{stop}, repeated(Bytes{cdm0}, 14)})},
        {"SSI, old master", Kv2::Protocol::ssi, Kv2::RegisterCommunicationProtocol::bissC, 3,
         joined({{stop}, repeated(Bytes{cdm0, stop}, 14)})},
    };
    for (const auto& [name, protocol, registers, revision, instructions] : cases) {
        Rig rig;
        rig.master().revision = revision;
        rig.driver.enableHoldCdm();
        rig.driver.setProtocol(protocol);
        rig.driver.setRegisterCommunicationProtocol(registers);
        rig.driver.initBissCommunication();
        EXPECT_EQ(rig.instructions(), instructions) << name;
        // Each case asks for the held CDM, but the lowest bit of 0xE5 ends up set for revision 3
        // alone.
        EXPECT_EQ(rig.master().readRegister(0xE5) & 1, revision == 3) << name;
    }
}

TEST(Kv2Setup, StopsAMasterThatDoesNotFinish) {
    Rig rig;
    rig.master().hangs = true;
    EXPECT_THAT([&] { rig.driver.initialize(); }, failsWith<Timeout>(""));
    EXPECT_THAT([&] { rig.driver.initBissCommunication(); }, failsWith<Timeout>(""));
    rig.driver.setProtocol(Kv2::Protocol::ssi);
    EXPECT_THAT(
        [&] { rig.driver.initBissCommunication(); },
        failsWith<CommunicationFailed>("BiSS-C command communication initialisation in SSI mode fail"));
    // Three groups of three, one for each call: the stop at the start, the instruction that never
    // finishes, and the stop after the time-out.
    EXPECT_THAT(rig.instructions(), ElementsAre(stop, init, stop, stop, init, stop, stop, cdm0, stop));
}

TEST(Kv2Setup, ForgivesAFailedWriteOnlyInTheFirstInitFrame) {
    Rig rig;
    // The third write is the first init frame. It fails and leaves no entry; a second stop
    // follows, and the remaining 13 of 14 frames run.
    rig.usb().writeErrors = {0, 0, ioError};
    rig.driver.initBissCommunication();
    EXPECT_EQ(rig.instructions(), joined({{stop, stop}, repeated(Bytes{init}, 13)}));

    // The sixth write lies beyond the first init frame, so its failure ends the start-up.
    rig.usb().writeErrors = {0, 0, 0, 0, 0, ioError};
    EXPECT_THAT([&] { rig.driver.initBissCommunication(); }, failsWith<Timeout>(""));
}

TEST(Kv2Setup, RepeatsTheInitializationAndMeasuresTheLineDelay) {
    Rig rig;
    rig.driver.repeatInitialization();
    EXPECT_EQ(rig.instructions(), joined({{stop, stop}, repeated(Bytes{stop, init}, 15)}));
    // Between the two leading stops 0xE5 is rewritten, which the list of instructions does not
    // show.
    EXPECT_EQ(rig.writtenPairs().at(1), (Bytes{0xE5, 0x10}));

    rig.line().delay = 8;
    EXPECT_DOUBLE_EQ(rig.driver.initMeasurement(), 1e-6);
}

TEST(Kv2Setup, AWaitReadsAtLeastOnceAndItsTimeOutPassesTheGeneralHandlers) {
    // A handler for std::exception does not catch this type, so callers have to name it.
    static_assert(!std::is_convertible_v<Kv2::WaitForParameterTimeout*, std::exception*>);
    Rig rig;
    // A waiting time of zero still allows one read, which is enough when the instruction is
    // already cleared. The next wait also reads once and fails, because FREQS is 4 here. That
    // makes two requests.
    rig.driver.waitForInstrCleared(0);
    EXPECT_THROW(rig.driver.waitForParameter(Field::FREQS, 9, 0, 0), Kv2::WaitForParameterTimeout);
    EXPECT_EQ(rig.wire().writes.size(), 2U);

    rig.record();
    EXPECT_THROW(rig.driver.waitForParameter(Field::FREQS, 9, 20, 20), Kv2::WaitForParameterTimeout);
    // An upper bound and not an exact count, as the number of reads depends on real time.
    EXPECT_LE(rig.wire().writes.size(), 2U);
}

TEST(Kv2Setup, EstimatesTheTimeOfFrames) {
    Rig rig;
    Kv2& kv2 = rig.driver;
    EXPECT_DOUBLE_EQ(kv2.frameDuration(), 18e-6);
    // At the fastest rate each frame counts 18 + 40 microseconds, ten times 58. At 1 kHz nine
    // periods of 1000 lie between the starts and the last frame adds its 58.
    EXPECT_DOUBLE_EQ(kv2.frameSequenceTime(10), 580e-6);
    kv2.setFrameRate(1000);
    EXPECT_DOUBLE_EQ(kv2.frameSequenceTime(10), 9058e-6);
    kv2.setFrameRate(0);
    EXPECT_EQ(kv2.frameSequenceTime(0), 0);
    EXPECT_DOUBLE_EQ(kv2.frameSequenceTime(1), 58e-6);
    // At rate 0 there is no period between frames, so a time exists for none or one but not for
    // two.
    EXPECT_THAT([&] { kv2.frameSequenceTime(2); }, failsWith<ConfigurationFail>(""));
}

TEST(Kv2Setup, ReachesTheMastersOwnRegisters) {
    Rig rig;
    rig.driver.writeMasterRegisters({{0x80, 1}, {0x81, 2}});
    rig.driver.writeMasterRegister(0x82, 3);
    rig.driver.writeMasterRegisters({{0x83, 4}, {0xF0, 0}});
    EXPECT_EQ(rig.driver.readMasterRegister(0x81), 2);
    EXPECT_EQ(rig.driver.readMasterRegister(0x83), 4);
    // Two registers from 0x81 on, and the status that comes with the reply.
    EXPECT_EQ(rig.driver.readMasterRegisters(0x81, 2),
              (chip::RegisterValues{{0x81, 2}, {0x82, 3}, {0xF0, rig.master().status()}}));

    // Addresses wrap from 0xFF to 0x00: 0xF0 to 0xFF and 0x00 to 0x0F are 32. The status is among
    // them and adds no further entry.
    const auto wrapped = rig.driver.readMasterRegisters(0xF0, 32);
    EXPECT_TRUE(wrapped.size() == 32 && wrapped.contains(0xFF) && wrapped.contains(0x0F));
    EXPECT_THAT([&] { rig.driver.readMasterRegisters(0xF0, 129); },
                failsWith<std::out_of_range>("register count to height (is 129)"));
}

}  // namespace
}  // namespace kv2_test
