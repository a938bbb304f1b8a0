/*
 * Checks the driver's settings by the register writes they cause: a typical test calls a setter,
 * takes the SPI frames and compares them byte by byte. Frames that start with 02 write and those
 * with 03 read, and the next byte is the register address. Refused settings must throw, send no
 * frame and leave the getters at their former values.
 */
#include <limits>

#include "master/kv1/parameter_map.h"
#include "tests/master/kv1/rig.h"
#include "tests/support/unmet_settings.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Line = biss::Master::PhysicalInterface;
using Map = biss::master::Kv1ParameterMap;
namespace exception = biss::exception;

using Kv1SetUp = Kv1Test;

TEST_F(Kv1SetUp, WritesItsDefaults) {
    Kv1 fresh(&link);
    fresh.setDefaults();
    fresh.initialize();
    EXPECT_THAT(frames(), ElementsAre("02 E6 04", "02 E8 9F", "02 ED 01", "02 ED 01", "07 80",
                                      "02 C0 00 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(fresh.masterClock(), 2e6);
    EXPECT_EQ(fresh.frameRate(), 1000);
    EXPECT_EQ(fresh.bissBRegisterCommunicationClockDivisor(), 2);
    EXPECT_EQ(fresh.physicalInterface(), Line::ttl);
}

TEST_F(Kv1SetUp, ClocksAndRatesBecomeTheirCodes) {
    driver.setBissBRegisterCommunicationClockDivisor(8);
    for (const double hertz : {10e6, 3'333'333.0, 625e3, 500e3, 333'333.0, 62'500.0}) {
        driver.setMasterClock(hertz);
    }
    // The low five bits hold the clock code and the upper three the divisor code, so a change of
    // one must keep the other. The expected codes up to 0x0F fit 20 MHz / (2 * (code + 1)) and
    // those from 0x11 fit 20 MHz / (20 * (code - 15)): 0x0F is 20 MHz / 32 = 625 kHz and 0x12 is
    // 20 MHz / 60 = 333.333 kHz.
    EXPECT_THAT(frames(), ElementsAre("02 E6 44", "02 E6 40", "02 E6 42", "02 E6 4F", "02 E6 51", "02 E6 52",
                                      "02 E6 5F"));

    // 8 kHz is in both rows, and the first wins.
    for (const double hertz : {std::numeric_limits<double>::infinity(), 7812.5, 8000.0, 32e3, 250.0}) {
        driver.setFrameRate(hertz);
    }
    // Code 0 is infinity, the other codes below 0x80 fit 1 MHz / (code + 1), and those from 0x80
    // fit 32 kHz / (code - 0x7F). So 8 kHz becomes 0x7C, as 1 MHz / 125, and not 0x83, as 32 kHz /
    // 4.
    EXPECT_THAT(frames(), ElementsAre("02 E8 00", "02 E8 7F", "02 E8 7C", "02 E8 80", "02 E8 FF"));

    // The neighbours of 1.5 MHz are 10 MHz / 6 = 1.667 MHz and 10 MHz / 7 = 1.429 MHz, and the
    // second is nearer.
    EXPECT_DOUBLE_EQ(driver.nearestMasterClock(1.5e6), 10e6 / 7);
    EXPECT_EQ(driver.nearestFrameRate(0), 250);
    EXPECT_EQ(driver.nearestBissBRegisterCommunicationClockDivisor(1000), 256);
    EXPECT_FALSE(driver.checkMasterClock(2e6) || driver.checkFrameRate(1000) || driver.checkFrameRateStop() ||
                 driver.checkBissBRegisterCommunicationClockDivisor(2));
}

TEST_F(Kv1SetUp, AnUnsupportedSettingChangesNothing) {
    using Invalid = std::invalid_argument;
    EXPECT_THAT([&] { driver.setMasterClock(1.5e6); },
                failsWith<Invalid>("setMasterClock frequency not supported"));
    EXPECT_THAT([&] { driver.setFrameRate(0); }, failsWith<Invalid>("setFrameRate frequency not supported"));
    EXPECT_THAT(
        [&] { driver.setBissBRegisterCommunicationClockDivisor(3); },
        failsWith<Invalid>("setBissBRegisterCommunicationClockDivisor masterClock divisor not supported"));
    // An accepted interface sends no frame either, so the getter alone can show that the refused
    // one did not replace it.
    driver.setPhysicalInterface(Line::rs422);
    EXPECT_THAT([&] { driver.setPhysicalInterface(Line::lvds); },
                failsWith<Invalid>("configure physical interface to a not supported type (LVDS)"));

    EXPECT_THAT(frames(), IsEmpty());
    EXPECT_EQ(driver.masterClock(), 2e6);
    EXPECT_EQ(driver.frameRate(), 1000);
    EXPECT_EQ(driver.physicalInterface(), Line::rs422);
}

TEST_F(Kv1SetUp, TakesNoNotANumberAndOfTheInfinitiesOnlyAFrameRate) {
    for (const auto& setting : support::unmetSettings<Kv1>()) {
        SCOPED_TRACE(setting.value);
        driver.setFrameRate(1000);
        frames();
        support::apply(driver, setting);
        EXPECT_EQ(frames(), setting.failure.empty() ? Texts{"02 E8 00"} : Texts{});
    }
    EXPECT_EQ(driver.masterClock(), 2e6);
    EXPECT_EQ(driver.bissBRegisterCommunicationClockDivisor(), 2);
}

TEST_F(Kv1SetUp, BothProtocolSettingsShareARegister) {
    driver.setProtocol(Protocol::ssi);
    driver.setRegisterCommunicationProtocol(RegisterProtocol::bissB);
    driver.setProtocol(Protocol::bissB);
    for (const auto refused : {RegisterProtocol::bissC, static_cast<RegisterProtocol>(2)}) {
        EXPECT_THAT([&] { driver.setRegisterCommunicationProtocol(refused); },
                    failsWith<exception::ProtocolNotSupported>(""));
    }
    // Bit 0 holds the register protocol and bit 1 is set for SSI. Starting from 01, the accepted
    // calls give 03, 02 and 00, each keeping the other setting's bit; the two refused values write
    // nothing.
    EXPECT_THAT(frames(), ElementsAre("02 ED 03", "02 ED 02", "02 ED 00"));
    EXPECT_TRUE(driver.isRegisterCommunicationProtocol(RegisterProtocol::bissB));
}

TEST_F(Kv1SetUp, LaysDataChannelsOntoTheThreeSensorChannels) {
    // A CRC that the master is not given travels as plain data behind the value: 16 bits and the
    // six CRC bits of 0x43 make 22, so byte 0 is 0x40 + 21 = 0x55 and the polynomial byte is 0.
    // Where both exceed 64 bits, as 60 + 6 does, the CRC takes a sensor channel of its own.
    const struct {
        const char* name;
        std::vector<biss::DataChannel> channels;
        // Four bytes per sensor channel. Byte 0 is 0x40 plus the bit count less one, and 0x80 more
        // for an actuator; byte 1 is the polynomial shifted right by one, with 0x80 for an
        // inverted CRC. So 32 bits with 0x43 give 0x40 + 31 = 0x5F and 0x80 + 0x21 = 0xA1.
        const char* registers;
    } cases[] = {
        {"checked by the master",
         {channel(32, 0x43, 0, 0x3F), channel(57, 0x89, 0, 0)},
         "5F A1 00 00 78 44 00 00 00 00 00 00"},
        {"start value", {channel(16, 0x43, 1)}, "55 00 00 00 00 00 00 00 00 00 00 00"},
        {"wide, even, partly inverted",
         {channel(8, 0x12F), channel(8, 0x42), channel(8, 0x43, 0, 0x1F)},
         "4F 00 00 00 4D 00 00 00 4D 00 00 00"},
        {"CRC in the next channel",
         {channel(60, 0x43, 1), channel(1)},
         "7B 00 00 00 45 00 00 00 40 80 00 00"},
        {"too long for the master's CRC, a channel free",
         {channel(60, 0x43), channel(8, 0x43)},
         "7B 00 00 00 45 00 00 00 47 A1 00 00"},
        {"too long for the master's CRC, no channel free",
         {channel(60, 0x43), channel(8), channel(8)},
         "7B A1 00 00 47 80 00 00 47 80 00 00"},
        {"polynomial 1, no CRC", {channel(8, 1), channel(8, 1, 5)}, "47 80 00 00 47 80 00 00 00 00 00 00"},
        {"unused, actuator",
         {channel(0, 0x43), channel(8, 0, 0, 0).setActuator(true)},
         "C7 00 00 00 00 00 00 00 00 00 00 00"},
    };
    for (const auto& [name, channels, registers] : cases) {
        configure(channels);
        EXPECT_THAT(frames(), ElementsAre(std::string("02 C0 ") + registers)) << name;
    }

    const auto tooMany =
        failsWith<exception::UnsupportedCountOfDataChannels>("Unsupported count of DataChannels");
    EXPECT_THAT([&] { configure(std::vector(4, channel(8))); }, tooMany);
    // Each of the two needs one sensor channel for 60 data bits and one for 6 CRC bits, which
    // makes four.
    EXPECT_THAT([&] { configure(std::vector(2, channel(60, 0x43, 1))); }, tooMany);
    EXPECT_THAT([&] { configure({channel(0xFFFFFFFF)}); }, tooMany);
    EXPECT_THAT([&] { configure({channel(65)}); },
                failsWith<exception::UnsupportedDataChannelLength>("Unsupported DataChannel data bit count"));
    EXPECT_THAT(frames(), IsEmpty());
}

TEST_F(Kv1SetUp, MasterRegistersWrapAround) {
    driver.writeMasterRegisters({{0xFF, 1}, {0x00, 2}});
    driver.writeMasterRegister(0x01, 3);
    EXPECT_EQ(driver.readMasterRegisters(0xFF, 3), (chip::RegisterValues{{0xFF, 1}, {0x00, 2}, {0x01, 3}}));
    EXPECT_EQ(driver.readMasterRegister(0xEB), master.version);
    EXPECT_THAT([&] { driver.readMasterRegisters(0, 129); },
                failsWith<std::out_of_range>("register count to height (is 129)"));
}

TEST_F(Kv1SetUp, AWaitReadsOnceAtLeastAndItsTimeOutIsNoStandardFailure) {
    // A handler for std::exception lets this time-out pass, so a caller has to name its type.
    static_assert(!std::is_convertible_v<Kv1::WaitForParameterTimeout*, std::exception*>);
    EXPECT_THROW(driver.waitForParameter(Map::FREQAGS, 1, 0), Kv1::WaitForParameterTimeout);
    EXPECT_THAT(frames(), ElementsAre("03 E8 00"));
}

TEST_F(Kv1SetUp, ReinitializingForgivesAFailureOnlyInItsFirstPass) {
    // One result per write to the adapter: three succeed and the fourth fails.
    bench.ftdi().writeErrors = {0, 0, 0, 4};
    driver.breakAndReinitialize();
    EXPECT_THAT(frames(), testing::Contains("07 80").Times(14));

    bench.ftdi().writeErrors = {0, 0, 0, 0, 0, 0, 4};
    EXPECT_THAT([&] { driver.breakAndReinitialize(); }, failsWith<exception::Timeout>(""));
    EXPECT_EQ(frames().back(), "02 F4 80");
}

TEST_F(Kv1SetUp, MeasuresTheLineDelayInQuarterClocks) {
    bench.line().delay = 10;
    // At the default 2 MHz a quarter clock lasts 0.125 us, so ten of them are 1.25 us.
    EXPECT_DOUBLE_EQ(driver.measureInitDelay(), 1.25e-6);
}

TEST(Kv1MaForce, ChangesOnlyItsTwoBits) {
    chip::RegisterMap image{{0xF5, 0x21}};
    // Bit 4 turns the forcing on and bit 5 holds the level, so 0x21 becomes 0x11 for low and 0x31
    // for high. Bit 0 belongs to neither and must survive.
    Kv1::setMaForce(image, false);
    EXPECT_EQ(image.at(0xF5), 0x11);
    Kv1::setMaForce(image, true);
    EXPECT_EQ(image.at(0xF5), 0x31);
    Kv1::clearMaForce(image);
    EXPECT_EQ(image.at(0xF5), 0x01);
}

}  // namespace
