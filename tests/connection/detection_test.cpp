/*
 * Runs BISS_AutoDetection against simulated sensors and checks the channels, labels and decoded
 * data that come out. A test puts sensors on the bench, calls detect() without text to rely on the
 * sensors' EDS or with XML text to rely on a description file, and compares the resulting channel
 * settings. Reading a cycle afterwards shows that the detected lengths and CRC settings fit what
 * the sensors send. The failure cases look at what is left of earlier channels and of the caller's
 * slave count.
 */
#include "tests/connection/on_bench.h"
#include "tests/support/temp_dir.h"

namespace {

using testing::ElementsAre;

// The outer Id matches the upper byte of a profile id. The nested Id has no value and takes the
// lower byte as it comes, which then serves as a length and as a label suffix: 0x120D gives an ST
// content of 0x0D = 13 bits. nW is listed before nE, yet the contents come out by Pos, with nE
// first.
const char* const profileFile = R"(<?xml version="1.0"?>
<BiSS-Identifier>
  <Profile>
    <Device>
      <Id Range="15:8">0x12</Id>
      <Label Pos="0">Encoder</Label>
      <Device>
        <Id Range="7:0"/>
        <Label Pos="2" source="append_id">R</Label>
        <SCDS><Length source="id"/><Label Pos="1">ST</Label></SCDS>
      </Device>
      <SCDS>
        <Length>2</Length><CrcPoly>0x43</CrcPoly>
        <Label Pos="4">nW(0:0)</Label><Label Pos="3">nE(0:0)</Label>
      </SCDS>
      <SCDS><Label Pos="0">without bits</Label></SCDS>
    </Device>
  </Profile>
</BiSS-Identifier>
)";

// Kept apart from its root element so that it can also stand behind a Profile element. The range
// selects the top 16 of 48 id bits, so 0xA1A2'0304'0506 matches as well as 0xA1A2'0000'0000.
const std::string manufacturerList = R"(
  <Manufacturer Id="0x4D4B">
    <Label>Example Works</Label>
    <Device>
      <Id Range="47:32">0xA1A2</Id>
      <Label Pos="0">Gauge</Label>
      <Sens>
        <Length>20</Length><CrcPoly>0x25</CrcPoly><InvCrc>0</InvCrc><CrcStart>3</CrcStart>
        <Label Pos="0">travel</Label>
      </Sens>
    </Device>
  </Manufacturer>
)";
const std::string manufacturerFile = "<BiSS-Identifier>" + manufacturerList + "</BiSS-Identifier>\n";

class Detection : public OnBench {
protected:
    sim::Sensor& addSensor(const sim::Channel& channel, const sim::Identity& identity, std::uint64_t data) {
        auto& sensor = bench.add(std::vector{channel});
        sensor.registers.setIdentity(identity);
        sensor.moveTo(data);
        return sensor;
    }

    /// 12 multiturn and 18 singleturn bits, then the error and the warning bit.
    sim::Sensor& addSensorWithEds(std::uint64_t turns, std::uint64_t angle) {
        // 12 + 18 + 2 fill the 32 data bits: the turns start at bit 20 and the angle at bit 2, and
        // 0b10 sets the error bit and clears the warning bit.
        auto& sensor = addSensor({32, 0x43}, {}, turns << 20 | angle << 2 | 0b10);
        sensor.registers.setDataSheet({32, 0x43, 12, 10, 8});
        return sensor;
    }

    Result detect(const char* fileText) {
        // A null text becomes an empty path, which selects detection without a file.
        const std::string path = fileText ? folder.write("profile.xml", fileText) : "";
        return BISS_AutoDetection(biss, path.c_str(), &slaveCount, 1);
    }

    /// Length, polynomial, inversion, start value and slave id.
    Words channel(std::uint32_t index) const {
        Words values;
        for (const auto id : {Frame::length, Frame::crcPolynomial, Frame::crcInverted, Frame::crcStartValue,
                              Frame::slaveId}) {
            values.push_back(biss.get(index, id));
        }
        return values;
    }

    support::TempDir folder;
    // -1 cannot be a count of slaves, so an output that a call left alone can be told from a
    // written one.
    int slaveCount = -1;
};

ON_EVERY_ADAPTER(Detection);

TEST_P(Detection, ConfiguresAChainFromItsEds) {
    addSensorWithEds(5, 70'000);
    addSensorWithEds(4095, 123);
    EXPECT_OK(BISS_SetSlaveLabel(biss, 1, "kept", "old", "old"));
    EXPECT_OK(BISS_SetSlaveLabel(biss, 2, "old", "old", "old"));
    ASSERT_OK(detect(nullptr));

    EXPECT_EQ(slaveCount, 2);
    EXPECT_EQ(biss.get(Com::dataChannelCount), 2U);
    // The length includes the CRC: 32 data bits plus 6 for the polynomial 0x43 make 38.
    EXPECT_THAT(channel(0), ElementsAre(38, 0x43, 1, 0, 0));
    EXPECT_THAT(channel(1), ElementsAre(38, 0x43, 1, 0, 1));
    EXPECT_THAT(biss.contents(1), ElementsAre("MT:12", "ST:18", "nE:1", "nW:1"));
    // Detection replaces the second and third label of a channel in use but leaves the first.
    // Channel 2 lies beyond the two slaves found and loses all three.
    EXPECT_THAT(biss.labels(1), ElementsAre("kept", "EDS detected", "EDS detected"));
    EXPECT_THAT(biss.labels(2), ElementsAre("", "", ""));

    // The data of the last slave of a chain come first.
    ASSERT_OK(Cycle{biss}.result);
    EXPECT_THAT(biss.contentValues(0), ElementsAre(4095, 123, 1, 0));
    EXPECT_THAT(biss.contentValues(1), ElementsAre(5, 70'000, 1, 0));
}

TEST_P(Detection, ConfiguresAChainFromAProfileFile) {
    auto& first = addSensor({15, 0x43}, {.profileId = 0x120D}, 1000 << 2 | 0b01);
    addSensor({26, 0x43}, {.profileId = 0x1218}, 0xABCDEF << 2 | 0b11);
    ASSERT_OK(detect(profileFile));

    EXPECT_EQ(slaveCount, 2);
    // The sensor added last has slave id 1 and becomes channel 0. Its lower id byte 0x18 is 24, so
    // 24 angle bits, 2 status bits and 6 CRC bits make 32; the other sensor comes to 13 + 2 + 6 =
    // 21.
    EXPECT_THAT(channel(0), ElementsAre(32, 0x43, 1, 0, 1));
    EXPECT_THAT(channel(1), ElementsAre(21, 0x43, 1, 0, 0));
    // The label parts are joined in the order of Pos. No part has Pos 1, which leaves two spaces
    // in a row, and 24 is the id byte appended to R.
    EXPECT_THAT(biss.labels(0), ElementsAre("", "Encoder  R24", ""));
    EXPECT_THAT(biss.contents(1), ElementsAre("ST:13", "nE:1", "nW:1"));

    ASSERT_OK(Cycle{biss}.result);
    EXPECT_THAT(biss.contentValues(0), ElementsAre(0xABCDEF, 1, 1));
    EXPECT_THAT(biss.contentValues(1), ElementsAre(1000, 0, 1));

    // The angle begins above the two status bits, so it takes a step of 4 in the raw data to move
    // it by one.
    first.stepPerFrame = 1 << 2;
    ASSERT_OK(FrameRun(biss, 3).result);
    Words angles(3);
    EXPECT_OK(BISS_GetScdFrameContent(biss, 3, 1, 0, angles.data()));
    // The first angle has only a lower bound because the sensor may have moved before the run;
    // within the run, neighbouring frames must differ by exactly one.
    EXPECT_GE(angles[0], 1000U);
    EXPECT_THAT(angles, ElementsAre(angles[0], angles[0] + 1, angles[0] + 2));
}

TEST_P(Detection, LeavesOutASlaveThatAManufacturerFileDoesNotList) {
    // This device id would match the listed device and only the manufacturer id differs, so the
    // sensor is counted as a slave but gets no channel.
    addSensor({8, 0x43}, {.manufacturerId = 0x1111, .deviceId = 0xA1A2'0000'0000}, 0);
    addSensor({20, 0x25, 3, false}, {.manufacturerId = 0x4D4B, .deviceId = 0xA1A2'0304'0506}, 0x98765);
    ASSERT_OK(detect(manufacturerFile.c_str()));

    EXPECT_EQ(slaveCount, 2);
    EXPECT_THAT(channel(0), ElementsAre(25, 0x25, 0, 3, 1));
    EXPECT_THAT(biss.labels(0), ElementsAre("Example Works", "Gauge", ""));
    EXPECT_EQ(biss.get(Com::dataChannelCount), 1U);
    ASSERT_OK(Cycle{biss}.result);
    EXPECT_THAT(biss.contentValues(0), ElementsAre(0x98765));
    EXPECT_THAT(FrameRun(biss, 2).low, ElementsAre(0x98765, 0x98765));

    // Setting any frame parameter counts the channels again: none of the detection frame may be left.
    biss.set(0, Frame::grayTop, 0);
    EXPECT_EQ(biss.get(Com::dataChannelCount), 1U);
}

TEST_P(Detection, ALongLabelOfAProfileIsCutToTheCallersBuffer) {
    const std::string label(300, 'L');
    addSensor({20, 0x25, 3, false}, {.manufacturerId = 0x4D4B}, 0);
    const std::string text = "<BiSS-Identifier><Manufacturer Id='4D4B'><Label>" + label +
                             "</Label><Device><Id/><Label Pos='0'>" + label +
                             "</Label><SCDS><Length>20</Length><Label Pos='0'>" + label +
                             "</Label></SCDS></Device></Manufacturer></BiSS-Identifier>";
    ASSERT_OK(detect(text.c_str()));

    biss.expectLabelsCut(0, label);
}

TEST_P(Detection, TurnsToTheManufacturersWhenTheProfileIsMalformed) {
    // Two device ranges, one reaching bit 48 and one with a number too large for 32 bits, and the
    // same overflow in the bit range of a label.
    const char* const malformed[] = {
        R"(<Id Range="48:8">0x12</Id>)",
        R"(<Id Range="99999999999:8">0x12</Id>)",
        R"(<Id Range="15:8">0x12</Id><SCDS><Label Pos="0">ST(99999999999:0)</Label></SCDS>)",
    };
    addSensor({20, 0x25, 3, false},
              {.profileId = 0x1234, .manufacturerId = 0x4D4B, .deviceId = 0xA1A2'0000'0000}, 0x98765);
    for (const std::string device : malformed) {
        SCOPED_TRACE(device);
        const std::string text = "<BiSS-Identifier><Profile><Device>" + device + "</Device></Profile>" +
                                 manufacturerList + "</BiSS-Identifier>";
        ASSERT_OK(detect(text.c_str()));
        EXPECT_THAT(channel(0), ElementsAre(25, 0x25, 0, 3, 0));
        EXPECT_THAT(biss.labels(0), ElementsAre("Example Works", "Gauge", ""));
    }
    // Any other number that cannot be converted ends detection.
    const std::string text = R"(<BiSS-Identifier><Profile><Device><Id Range="15:8">0x12</Id><SCDS>)"
                             "<Length>0x10000000000000000</Length></SCDS></Device></Profile>" +
                             manufacturerList + "</BiSS-Identifier>";
    // The Length needs more than 64 bits. The manufacturer list behind it would match the sensor,
    // yet detection ends with an error instead of turning to it.
    EXPECT_EQ(detect(text.c_str()), BISS_ErrorEnum::invalidFile);
}

TEST_P(Detection, DropsTheOldChannelsEvenWhenItFails) {
    const auto fails = [&](const std::string& path, Result result, const std::string& detail) {
        // Gives the connection a channel first; otherwise the zeros expected below would hold even
        // if the failed detection removed nothing.
        biss.set(0, Frame::length, 8);
        EXPECT_FAILURE(BISS_AutoDetection(biss, path.c_str(), &slaveCount, 1), result, detail);
        EXPECT_EQ(biss.get(0, Frame::length), 0U);
        EXPECT_EQ(biss.get(Com::dataChannelCount), 0U);
    };
    auto& sensor = addSensor({8, 0x43}, {}, 0);
    fails("", Result::edsUndefined, "Start Address not defined.");

    const std::string path = folder.path("profile.xml");
    fails(path, Result::fileNotFound, "File: \"" + path + "\" not found.");
    for (const char* text : {"no XML", "<BiSS-Identifier/>"}) {
        fails(folder.write("profile.xml", text), Result::invalidFile, "Invalid XML file: \"" + path + '"');
    }

    sensor.registers.refused = {0x42};
    fails("", Result::timeout, "");
    EXPECT_EQ(slaveCount, -1);
}

}  // namespace
