/*
 * Tests the KV1 register map and the link that carries it over SPI. The map tests check the
 * layout, naming and registration of the fields. The link tests write and read registers of a
 * simulated master and compare the bytes and idle clocks on the wire; `frames()` and
 * `bench.record()` start the record afresh, so each check sees what came after the last. A mocked
 * slave finally shows what the link does without an FTDI chip behind it.
 */
#include <set>
#include <sstream>

#include "master/kv1/parameter_map.h"
#include "tests/master/kv1/rig.h"

namespace {

using biss::master::FtdiMpsseKv1RegisterCommunication;
using chip::RegisterMap;
using testing::_;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Return;
using Map = biss::master::Kv1ParameterMap;
namespace kv1 = biss::master::kv1;

TEST(Kv1Parameters, NoTwoFieldsShareABitExceptTheCommandSelection) {
    ASSERT_EQ(Map::parameters.size(), 93U);
    std::map<std::uint8_t, int> usedBits;
    std::set<std::string> names;
    // The masks of a field do not depend on its value, so 0 serves to collect them. `IDS` lies
    // over bits of other fields and is left out of the count of bits, but its name must still be
    // unique.
    for (const auto* parameter : Map::parameters) {
        EXPECT_TRUE(names.insert(parameter->name()).second);
        if (parameter == &Map::IDS) continue;
        for (const auto& [address, bits] : parameter->toRegisterValues(0)) {
            EXPECT_EQ(usedBits[address] & bits.mask, 0) << parameter->name();
            usedBits[address] |= bits.mask;
        }
    }
}

TEST(Kv1Parameters, FamiliesAreFoundByNumber) {
    const auto text = [](const Map::Parameter& parameter) {
        return (std::ostringstream() << parameter).str();
    };
    // The numbers in brackets are decimal register addresses, highest first: 159 is 0x9F.
    EXPECT_EQ(text(Map::SCDATA.at(2)), "SCDATA2: len = 64(15,14,13,12,11,10,9,8)");
    EXPECT_EQ(text(Map::RDATA.at(32)), "RDATA32: len = 8(159)");
    EXPECT_EQ(text(Map::GRAY.at(1)), "GRAY1: len = 1(194)");
    EXPECT_THROW(Map::RDATA.at(33), std::out_of_range);

    RegisterMap image;
    // The lowest bit of a CRC polynomial is not stored: 0x43 is kept as 0x21 and reads back as
    // 0x42. Whoever reads the field has to set that bit again.
    Map::SENSCRCPOLY.at(3).writeTo(image, 0x43);
    EXPECT_EQ(image, (RegisterMap{{0xC9, 0x21}}));
    EXPECT_EQ(Map::SENSCRCPOLY3.readFrom(image), 0x42U);
}

TEST(Kv1Parameters, ATakenNumberKeepsItsFirstMember) {
    {
        // A parameter enters the list when it is constructed and leaves it when it goes out of
        // scope. `GRAY` must go on pointing at `GRAY1`, or it would be left with a pointer to this
        // local.
        const Map::Parameter second("second", 0, {}, biss::master::add_to(&Map::GRAY, 1));
        EXPECT_EQ(Map::parameters.back(), &second);
        EXPECT_EQ(&Map::GRAY.at(1), &Map::GRAY1);
    }
    // The constructor throws when it calls the empty function. The half-built parameter must not
    // stay in the list, which is why `SL1` has to be last again.
    EXPECT_THROW(Map::Parameter("unregistered", 0, {}, nullptr), std::bad_function_call);
    EXPECT_EQ(Map::parameters.back(), &Map::SL1);
}

TEST(Kv1LinkSetUp, HoldsTheControlLinesAndBreaks) {
    support::Bench bench{sim::AdapterKind::kv1u};
    usb::FtdiMPSSE device;
    bench.record();
    FtdiMpsseKv1RegisterCommunication(&device).initialize();
    // In these MPSSE commands `80` and `82` set pin levels and directions, `86 00 00` sets the
    // clock divisor, `85` turns the loopback off and `87` flushes. The last text lowers chip
    // select, clocks out `07 80` and raises it again; its length field `01 00` is the count less
    // one.
    EXPECT_THAT(support::hexTexts(bench.wire().writes),
                ElementsAre("80 10 10 87", "82 00 02 87", "80 10 13 87", "80 10 13 87", "80 10 13 87",
                            "86 00 00 85", "80 10 13 87", "80 10 1B 35 01 00 07 80 87 80 18 1B"));
}

using Kv1Link = Kv1Test;

// Addresses are sorted and duplicates dropped, then neighbours share a frame: 0x82 and 0x83 go
// together, 0x85 alone. Both write frames travel in a single USB write.
TEST_F(Kv1Link, SendsOneFramePerRunOfAddresses) {
    link.writeRegisters({{0x85, 0xC3}, {0x82, 0xA1}, {0x83, 0xB2}});
    EXPECT_EQ(bench.wire().writes.size(), 1U);
    EXPECT_EQ(link.readRegisters({0x85, 0x83, 0x82, 0x83}),
              (RegisterMap{{0x82, 0xA1}, {0x83, 0xB2}, {0x85, 0xC3}}));
    EXPECT_THAT(frames(), ElementsAre("02 82 A1 B2", "02 85 C3", "03 82 00 00", "03 85 00"));

    // Nothing to do must cost no call to the adapter, and an empty image in a sequence must throw
    // before its neighbour is sent.
    link.writeRegisters({});
    link.writeRegisterSequence({});
    EXPECT_THAT(link.readRegisters({}), IsEmpty());
    EXPECT_THAT(link.readRegistersRepeated({0x80}, 0), IsEmpty());
    EXPECT_THROW(link.writeRegisterSequence({RegisterMap{{0x80, 1}}, RegisterMap{}}), std::out_of_range);
    EXPECT_THAT(bench.wire().calls, IsEmpty());
}

TEST_F(Kv1Link, SingleFramesAndTheirBuilders) {
    link.writeRegisterBlock(0x90, {1, 2});
    EXPECT_THAT(link.readRegisterBlock(0x90, 2), ElementsAre(1, 2));
    EXPECT_EQ(link.readStatus(), master.status());
    EXPECT_THAT(frames(), ElementsAre("02 90 01 02", "03 90 00 00", "05 00"));

    const Bytes data{7, 8, 9};
    Bytes buffer(5, 0xEE);
    // With no buffer the function just tells the size needed: command, address and three data
    // bytes.
    EXPECT_EQ(kv1::fillWriteDataTransfer(nullptr, 0, 0x10, data.data(), 3), 5U);
    EXPECT_THAT([&] { kv1::fillWriteDataTransfer(buffer.data(), 4, 0x10, data.data(), 3); },
                failsWith<std::overflow_error>("write data transfer buffer to small"));
    // Two registers take 4 bytes, so the fifth keeps its 0xEE.
    EXPECT_EQ(kv1::fillReadDataTransfer(buffer.data(), 5, 0x20, 2), 4U);
    EXPECT_EQ(support::hexText(buffer), "03 20 00 00 EE");
}

TEST_F(Kv1Link, ATimedSequenceSpacesEveryFrame) {
    // The spacing holds within an image too. 1 ms is 6000 clocks, of which a frame of three bytes
    // uses 24 and 36 more are taken off; three frames have two pauses between them.
    link.writeRegisterSequenceTimed({RegisterMap{{0x80, 1}, {0x82, 2}}, RegisterMap{{0x80, 3}}}, 0.001);
    EXPECT_THAT(frames(), ElementsAre("02 80 01", "02 82 02", "02 80 03"));
    EXPECT_EQ(bench.ftdi().idleClocks(), 2U * (6000 - 24 - 36));
}

TEST_F(Kv1Link, PackagesPauseAfterTheWritesOfEachRepetition) {
    const Bytes addresses{0x82, 0x83, 0x85};
    const Bytes values{1, 2, 3, 4, 5, 6};
    // The result counts repetitions, not frames. 1 us is 6 clocks, so two pauses make 12; one
    // after every frame would make 24.
    EXPECT_EQ(link.writeRegistersPackage(addresses.data(), values.data(), 3, 2, 1e-6), 2U);
    EXPECT_THAT(frames(), ElementsAre("02 82 01 02", "02 85 03", "02 82 04 05", "02 85 06"));
    EXPECT_EQ(bench.ftdi().idleClocks(), 12U);

    Bytes read(6);
    EXPECT_EQ(link.writeReadRegistersPackage(&addresses[1], values.data(), 1, addresses.data(), read.data(),
                                             3, 2, 0),
              2U);
    // Registers 0x82 and 0x85 still hold 4 and 6 from the package above, while 0x83 takes 1 and
    // then 2.
    EXPECT_THAT(read, ElementsAre(4, 1, 6, 4, 2, 6));
    bench.record();

    // Write, pause and read go out in one USB write, so the chip keeps the pause and the host's
    // delays do not stretch it. `17 05 00` is the pause of 6 clocks, again counted less one.
    EXPECT_EQ(link.writeReadRegisters({{0x83, 9}}, {0x83, 0x82}, 1e-6), (RegisterMap{{0x82, 4}, {0x83, 9}}));
    EXPECT_THAT(
        support::hexTexts(bench.wire().writes),
        ElementsAre(
            "80 10 1B 15 02 00 02 83 09 80 18 1B 17 05 00 80 10 1B 35 03 00 03 82 00 00 80 18 1B 87"));
    EXPECT_THROW(link.writeReadRegisters({}, {0x82}, 0), std::out_of_range);
    EXPECT_THROW(link.writeReadRegisters({{0x83, 9}}, {}, 0), std::out_of_range);
}

// A package is not sorted, unlike a register map: a frame goes on only while the next address is
// one higher. The repeated 0x82 is therefore written twice, in the order given.
TEST_F(Kv1Link, APackageOutOfOrderStillReachesTheRightRegisters) {
    const Bytes addresses{0x83, 0x82, 0x82};
    link.writeRegistersPackage(addresses.data(), Bytes{1, 2, 3}.data(), 3, 1, 0);
    EXPECT_THAT(frames(), ElementsAre("02 83 01", "02 82 02", "02 82 03"));
}

class OtherSlave : public spi::ByteSlave {
public:
    MOCK_METHOD(std::int32_t, checkFrequency, (double), (const, override));
    MOCK_METHOD(double, nearestFrequency, (double), (const, override));
    MOCK_METHOD(Slave&, setMasterClock, (double), (override));
    MOCK_METHOD(double, masterClock, (), (const, override));
    MOCK_METHOD(Slave&, setMode, (std::int32_t), (override));
    MOCK_METHOD(Slave&, setChipSelectIdleLevel, (std::uint8_t), (override));
    MOCK_METHOD(std::uint8_t, chipSelectIdleLevel, (), (const, override));
    MOCK_METHOD(Slave&, select, (), (override));
    MOCK_METHOD(Slave&, deselect, (), (override));
    MOCK_METHOD(bool, isSelected, (), (const, override));
    MOCK_METHOD(Frame, transfer, (const Frame&, bool), (override));
    MOCK_METHOD(void, writeSequence, (const Frames&), (override));
    MOCK_METHOD(void, writeSequenceAtRate, (const Frames&, double), (override));
    MOCK_METHOD(gpio::OutputPin*, chipSelectPin, (), (const, override));
    MOCK_METHOD(bool, transferRepeated, (spi::TransferLink*, std::uint32_t), (override));
    MOCK_METHOD(bool, transferChain, (spi::TransferLink*), (override));
};

TEST(Kv1LinkOnAnotherSlave, FillsThePauseWithAFrameAndChecksReplyLengths) {
    OtherSlave slave;
    FtdiMpsseKv1RegisterCommunication link(slave);
    // The pause must fall between the write and the read; this slave cannot idle its clock, so
    // four zero bytes fill the time.
    const testing::InSequence inOrder;
    EXPECT_CALL(slave, masterClock()).WillOnce(Return(1024));
    EXPECT_CALL(slave, transfer(Bytes{0x02, 0xF4, 0x04}, true));
    EXPECT_CALL(slave, transfer(Bytes(4), true));
    EXPECT_CALL(slave, transfer(Bytes{0x03, 0xF3, 0}, true)).WillOnce(Return(Bytes{0, 0, 0x40}));
    EXPECT_EQ(link.writeReadRegisters({{0xF4, 0x04}}, {0xF3}, 0.0625), (RegisterMap{{0xF3, 0x40}}));

    // Reading one register takes three bytes, so a reply of two is too short.
    EXPECT_CALL(slave, transfer(_, true)).WillRepeatedly(Return(Bytes{0, 0}));
    const auto wrongLength =
        failsWith<usb::exception::CommunicationFailed>("Unexpected response massage length");
    EXPECT_THAT([&] { link.readRegisters({0x80}); }, wrongLength);
    EXPECT_THAT([&] { link.readRegisterBlock(0x80, 1); }, wrongLength);

    const std::uint8_t byte = 0;
    // Packages need the FTDI slave itself and are refused on this one.
    EXPECT_THAT([&] { link.writeRegistersPackage(&byte, &byte, 1, 1, 0); },
                failsWith<std::runtime_error>("only FtdiMPSSESpiModeSlave"));
}

}  // namespace
