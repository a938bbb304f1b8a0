/*
 * Runs the data sheet functions and AutoDetection of the handle against simulated slaves behind
 * several kinds of master. The Eds tests alter single bytes in the slave's banks and check the
 * result code or the bytes written back. The AutoDetection tests build a chain with
 * DetectionBench, write a description file into a temporary folder, detect, and then check the
 * active table and often a real frame. Slaves are added from the far end of the chain, whereas
 * channels and positions are listed from the master outwards, so expected lists run opposite to
 * the order of adding.
 */
#include "tests/src/description_files.h"
#include "tests/src/line_bench.h"
#include "tests/support/temp_dir.h"

namespace legacy {
namespace {

using testing::ElementsAre;
using Content = ScdContentClass;

// The 31 data bits are 12 for MT, 5 + 12 = 17 for ST and 2 left over for the nE and nW flags.
constexpr sim::DataSheet sheet{
    .dataBits = 31, .crcPolynomial = 0x43, .multiturnBits = 12, .coarseBits = 5, .fineBits = 12};

// The low five bits of the profile id give the length of the position.
const std::string profiles = profileFile(
    device("<Id Range='15:8'>0x20</Id>|<Id Range='4:0' type='exclude'>0x00</Id>|<Label>Rotary</Label>|<SCDS>|"
           "<Length source='id'></Length>|<Label Pos='0'>Angle</Label>|<Length type='incremental'>2</Length>|"
           "<Label Pos='4'>Flags</Label>|<CrcPoly>0x43</CrcPoly>|</SCDS>"));

// Adds slaves with an identity to the line bench and reads back the active table, the one that
// frames are decoded with. The file name passed to detect matters, because it selects the reader.
class DetectionBench : public LineBench {
public:
    using LineBench::LineBench;

    // The slave added last sits nearest to the master and becomes channel 0.
    sim::Sensor& addSlave(const std::vector<sim::Channel>& channels, const sim::Identity& identity) {
        auto& slave = add(channels);
        slave.registers.setIdentity(identity);
        return slave;
    }

    // Bits must lie between 1 and 31 to match the profile text: 17 gives id 0x2011 and 19 data
    // bits, the position plus two flags. With 0 the exclude line applies and the slave stays
    // unknown.
    void addRotary(int bits) { addSlave({{bits + 2, 0x43}}, {static_cast<std::uint16_t>(0x2000 | bits)}); }

    // The channels member is passed on as the output, so a test can see whether a failed detection
    // touched it.
    Result detect(const std::string& name, const std::string& text) {
        return handle.AutoDetection(folder.write(name, text), channels);
    }

    std::vector<Content> contents(std::int32_t channel) const {
        // Sized from the active table, so a wrong content count shows up as a list of the wrong
        // length.
        std::vector<Content> all(frameParam(channel, FrameParam::ScdContentCnt));
        std::int32_t index = 0;
        for (auto& content : all) content = handle.GetContent(channel, index++, Table::active);
        return all;
    }

    std::string description(std::int32_t channel) const {
        return handle.GetChannelLabel(channel, Label::description, Table::active);
    }

    support::TempDir folder;
    // No valid count is negative, so -1 still standing means that nothing was written.
    std::int32_t channels = -1;
};

TEST(Eds, IsReadWithAllItsProfileBanks) {
    LineBench bench{road::kv2u, {{31, 0x43}}};
    auto& registers = bench.sensor().registers;
    registers.setDataSheet(sheet);
    // Byte 1 of the profile bank is its length in banks, so the profile now spans banks 2 and 3.
    // Both changes spoil the checksums, which is why both banks are sealed again.
    registers.bank(2)[1] = 2;
    registers.bank(3)[9] = 0x77;
    registers.sealBank(2);
    registers.sealBank(3);

    EXPECT_EQ(bench.handle.ReadEds(0), Result::Ok);
    Words values(3);
    bench.handle.GetEdsParam(EdsParam::DLEN1, values[0]);
    bench.handle.GetEdsParam(EdsParam::CO_LEN, values[1]);
    // The store starts with the common bank, which the slave keeps in bank 1, so slave bank 3 is
    // found at index 2.
    bench.handle.GetEdsRegister(2 * 64 + 9, values[2]);
    EXPECT_THAT(values, ElementsAre(31, 5, 0x77));
    EXPECT_EQ(bench.comParam(ComParam::EdsStartBank), 1U);
}

TEST(Eds, IsRejectedWhenItIsMissingOrDamaged) {
    // Bank 0 stands for the directly addressed registers, where 0x41 holds the start bank. An
    // unsealed change leaves a stale checksum, yet a first byte of 255 is reported as InvalidEds
    // before the checksum is looked at. Sealed cases get past the checksum and test the values
    // themselves.
    const struct {
        std::uint8_t bank;
        std::uint8_t address;
        std::uint8_t value;
        bool sealed;
        Result expected;
    } cases[]{
        {0, 0x41, 0, false, Result::EdsUndefined},
        {0, 0x41, 255, false, Result::EdsUndefined},
        {1, 0, 255, false, Result::InvalidEds},
        {1, 30, 1, false, Result::InvalidEdsCheckSum},
        {1, 1, 5, true, Result::InvalidEds},
        {2, 0, 255, true, Result::InvalidEds},
        {2, 63, 1, false, Result::InvalidEdsCheckSum},
        {2, 1, 4, true, Result::InvalidEds},
        {1, 20, 255, true, Result::Ok},
    };
    for (const auto& [bank, address, value, sealed, expected] : cases) {
        LineBench bench{road::engine, {{31, 0x43}}};
        auto& registers = bench.sensor().registers;
        registers.setDataSheet(sheet);
        (bank == 0 ? registers[address] : registers.bank(bank)[address]) = value;
        if (sealed) registers.sealBank(bank);

        EXPECT_EQ(bench.handle.ReadEds(0), expected) << int{bank} << ':' << int{address};
    }
}

TEST(Eds, IsWrittenWithFreshChecksumsAndVerified) {
    LineBench bench{road::engine, {{31, 0x43}}};
    // An untouched store is refused before anything is written.
    EXPECT_EQ(bench.handle.WriteEds(0), Result::InvalidEds);

    bench.handle.SetComParam(ComParam::EdsStartBank, 3);
    bench.handle.SetEdsParam(EdsParam::EDS_LEN, 1);
    bench.handle.SetEdsParam(EdsParam::BANK1, 5);
    bench.handle.SetEdsParam(EdsParam::BP_LEN, 1);
    bench.handle.SetEdsParam(EdsParam::BP_ID, 0x2010);
    EXPECT_EQ(bench.handle.WriteEds(0), Result::Ok);

    auto& registers = bench.sensor().registers;
    sim::SlaveRegisters::Bank common{0, 1};
    common[20] = 5;
    // The checksum is the sum of the bytes before it: 1 + 5 = 6 here, and 1 + 0x20 + 0x10 = 0x31
    // for the profile.
    common[63] = 6;
    sim::SlaveRegisters::Bank profile{0, 1, 0x20, 0x10};
    profile[63] = 0x31;
    EXPECT_EQ(registers[0x41], 3);
    EXPECT_EQ(registers.bank(3), common);
    EXPECT_EQ(registers.bank(5), profile);

    // Something has to change first, because rewriting equal bytes would pass the comparison even
    // on a register that keeps its old value.
    bench.handle.SetEdsParam(EdsParam::USR_STA, 9);
    registers.stuck = {2};
    EXPECT_EQ(bench.handle.WriteEds(0), Result::VerifyFailed);
    registers.refused = {1};
    EXPECT_EQ(bench.handle.WriteEds(0), Result::RegError);
}

TEST(Eds, AccessorsCheckTheirIndicesAndReachTheStore) {
    LegacyBissHandle handle;
    std::uint32_t value = 0xDEAD;
    // Each index is one past its end: channels run to 7, channel parameters to 8 and the store to
    // 2047, which is 32 banks of 64 bytes. A refused read leaves the caller's value as it was.
    EXPECT_EQ(handle.SetChannelParam(8, 0, 1), Result::InvalidParameter);
    EXPECT_EQ(handle.GetChannelParam(0, 9, value), Result::InvalidParameter);
    EXPECT_EQ(handle.GetEdsParam(EdsParam{97}, value), Result::InvalidParameter);
    EXPECT_EQ(handle.SetEdsRegister(2048, 1), Result::InvalidAddress);
    EXPECT_EQ(value, 0xDEADU);

    handle.SetChannelParam(7, 8, 42);
    handle.GetChannelParam(7, 8, value);
    EXPECT_EQ(value, 42U);

    const support::TempDir folder;
    // The last byte of the store survives the trip only if the image covers all of it.
    handle.SetEdsRegister(2047, 0x5A);
    EXPECT_EQ(handle.SaveEdsImage(folder.path("eds.hex")), Result::Ok);
    LegacyBissHandle other;
    EXPECT_EQ(other.LoadEdsImage(folder.path("eds.hex")), Result::Ok);
    other.GetEdsRegister(2047, value);
    EXPECT_EQ(value, 0x5AU);
}

TEST(AutoDetection, ConfiguresAChannelFromTheDataSheet) {
    for (const auto& road : {road::kv1u, road::kv2u}) {
        DetectionBench bench{road};
        bench.addSlave({{31, 0x43}}, {}).registers.setDataSheet(sheet);
        // MT is shifted by 17 + 2 = 19 and ST by the 2 flag bits. The final 0b10 sets nE and
        // clears nW, as the values read back show.
        bench.sensor().moveTo(0xABC << 19 | 0x12345 << 2 | 0b10);

        EXPECT_EQ(bench.handle.AutoDetection("", bench.channels), Result::Ok);
        EXPECT_EQ(bench.channels, 1);
        EXPECT_EQ(bench.description(0), "EDS detected");
        EXPECT_THAT(
            bench.contents(0),
            ElementsAre(Content{"MT", false, false, 12, 0xFFF}, Content{"ST", false, false, 17, 0x1FFFF},
                        Content{"nE", false, false, 1}, Content{"nW", false, false, 1}));

        EXPECT_EQ(bench.readFrame().result, Result::Ok);
        Words values(4);
        bench.handle.GetContentValues(0, {}, values);
        EXPECT_THAT(values, ElementsAre(0xABC, 0x12345, 1, 0));
    }
}

TEST(AutoDetection, CountsEveryCrcBitOfAPolynomialWithTwoTerms) {
    DetectionBench bench{road::kv2u};
    // The polynomial 0x11 has two set bits but degree 4, so four CRC bits follow the data. Any
    // other count would misplace the end of the frame.
    bench.addSlave({{20, 0x11}}, {}).registers.setDataSheet({.dataBits = 20, .crcPolynomial = 0x11});
    bench.sensor().moveTo(0xABCDE);

    EXPECT_EQ(bench.handle.AutoDetection("", bench.channels), Result::Ok);
    EXPECT_EQ(bench.readFrame(), (Frame{Result::Ok, {0xABCDE}, 1}));
}

TEST(AutoDetection, ConfiguresAChainFromAProfileFile) {
    for (const auto& road : {road::portA, road::kv1u, road::firstGeneration, road::kv2u}) {
        for (const auto& bits : {std::vector{17}, std::vector{17, 9}}) {
            DetectionBench bench{road};
            Positions nearestFirst;
            for (const int each : bits) {
                bench.addRotary(each);
                // The size is the number of slaves handled so far and therefore the index of the
                // one just added. This line has to come before the insertion.
                bench.sensor(nearestFirst.size()).moveTo(100 * each);
                nearestFirst.insert(nearestFirst.begin(), 100 * each);
            }

            EXPECT_EQ(bench.detect("my_profiles.xml", profiles), Result::Ok);
            EXPECT_EQ(bench.channels, static_cast<int>(bits.size()));
            EXPECT_EQ(bench.description(0), "Device: Rotary!");
            // The profile puts Flags at Pos 4, but the active table closes the gap and lists two
            // contents. Lengths here are full bit counts, not highest bits as in the detected
            // list.
            EXPECT_THAT(bench.contents(0), ElementsAre(Content{"Angle", false, false, bits.back()},
                                                       Content{"Flags", false, false, 2}));

            bench.start();
            // Two slaves give the mask (1 << 2) - 1 = 3, one valid bit for each channel.
            EXPECT_EQ(bench.readFrame(), (Frame{Result::Ok, nearestFirst, (1U << bits.size()) - 1}));
            EXPECT_EQ(bench.master().readRegister(0xC8), 0) << "a block of the search is still enabled";
        }
    }
}

TEST(AutoDetection, ConfiguresAChainFromAnIdentifierFile) {
    const std::string file = identifierFile(
        device("<Id Range='7:0'>0x01</Id>|<Label>Padded</Label>|"
               "<Sens Pos='0'>|<Length>4</Length>|<Label type='zero'></Label>|</Sens>|"
               "<Sens Pos='1'>|<Length>20</Length>|<CrcPoly>0x43</CrcPoly>|<InvCrc>1</InvCrc>|"
               "<Label>Angle</Label>|</Sens>") +
        device("<Id Range='7:0'>0x02</Id>|<Label>Safe</Label>|"
               "<SCDS>|<Length>24</Length>|<CrcPoly>0x190D9</CrcPoly>|<CrcStart>7</CrcStart>|</SCDS>"));
    for (const auto& road : {road::kv1u, road::kv2u}) {
        DetectionBench bench{road};
        // Device 2 is added first and so ends up as channel 1, behind device 1.
        bench.addSlave({{24, 0x190D9, 7}}, {.manufacturerId = 0x1A2B, .deviceId = 2}).moveTo(0xABCDEF);
        bench.addSlave({{24, 0x43}}, {.manufacturerId = 0x1A2B, .deviceId = 1}).moveTo(0x12345);

        EXPECT_EQ(bench.detect("idbiss1A2B.xml", file), Result::Ok);
        EXPECT_EQ(bench.channels, 2);
        // The zero Sens without a CRC of its own shares a channel with Angle: 4 + 20 = 24 bits, as
        // the simulated slave sends. Three blocks in the file thus make two channels.
        EXPECT_THAT(bench.contents(0),
                    ElementsAre(Content{"unused", true, true, 4}, Content{"Angle", false, false, 20}));
        EXPECT_EQ(bench.description(1), "Manufacturer: Maker / Device: Safe!");

        bench.start();
        EXPECT_EQ(bench.readFrame(), (Frame{Result::Ok, {0x12345, 0xABCDEF}, 0b11}));
    }
}

TEST(AutoDetection, ReportsWhatStopsIt) {
    std::int32_t channels = -1;
    EXPECT_EQ(LegacyBissHandle{}.AutoDetection("", channels), Result::InvalidInterface);

    DetectionBench bench{road::kv1u};
    bench.addRotary(17);
    EXPECT_EQ(bench.handle.AutoDetection("", channels), Result::EdsUndefined);
    EXPECT_EQ(bench.handle.AutoDetection(bench.folder.path("no_profile.xml"), channels),
              Result::FileNotFound);
    // The text is the one that works elsewhere; only the name fits neither kind of file.
    EXPECT_EQ(bench.detect("device.xml", profiles), Result::InvalidFile);

    // Register 0x43 holds the low byte of the profile id, and with a single slave there is no
    // earlier one to answer instead.
    bench.sensor().registers.refused = {0x43};
    EXPECT_EQ(bench.detect("profile.xml", profiles), Result::RegCommFailed);
    EXPECT_EQ(channels, -1);
    EXPECT_EQ(bench.channels, -1);
}

TEST(AutoDetection, PassesOverAnUnknownSlaveAndStopsAtTheMastersLimit) {
    DetectionBench bench{road::kv1u};
    // Detection begins at the far end: 10 is found, 0 is unknown, 12 is found, and 13 exceeds what
    // this master can take.
    for (const int bits : {10, 0, 12, 13}) bench.addRotary(bits);

    EXPECT_EQ(bench.detect("profile.xml", profiles), Result::TooManyDataChannels);
    EXPECT_EQ(bench.channels, 2);
    // The length covers position, flags and the 6 CRC bits of polynomial 0x43. Of the slaves kept,
    // 12 is nearest to the master and so is channel 0.
    EXPECT_EQ(bench.frameParam(0, FrameParam::ScdLength), 12U + 2 + 6);
    EXPECT_EQ(bench.frameParam(1, FrameParam::ScdLength), 10U + 2 + 6);
    // The detected table keeps the order of the search, so index 1 is the unknown slave rather
    // than active channel 1.
    EXPECT_EQ(bench.handle.GetChannelLabel(1, Label::slave, Table::detected), "Unknown Device");
}

TEST(AutoDetection, AsksTheSlaveBeforeForAByteThatASlaveRefuses) {
    // The second slave has 11 bits. When it refuses 0x43, the first answers with its own 10, hence
    // 12, 10, 10. If the third refuses too, the one before it cannot help and the chain ends after
    // two. Refusing 0x42 ends it at once.
    const struct {
        const char* name;
        std::set<int> refusedBySecond;
        std::set<int> refusedByThird;
        std::vector<int> bitsNearestFirst;
    } cases[]{
        {"the slave before answers", {0x43}, {}, {12, 10, 10}},
        {"it refuses as well", {0x43}, {0x43}, {10, 10}},
        {"the first byte ends the chain", {0x42}, {}, {10}},
    };
    for (const auto& road : {road::kv1u, road::kv2u}) {
        for (const auto& [name, refusedBySecond, refusedByThird, expected] : cases) {
            SCOPED_TRACE(name);
            DetectionBench bench{road};
            for (const int bits : {10, 11, 12}) bench.addRotary(bits);
            bench.sensor(1).registers.refused = refusedBySecond;
            bench.sensor(2).registers.refused = refusedByThird;

            EXPECT_EQ(bench.detect("profile.xml", profiles), Result::Ok);
            std::vector<int> bits;
            for (int channel = 0; channel < bench.channels; ++channel) {
                bits.push_back(bench.contents(channel).at(0).length);
            }
            EXPECT_EQ(bits, expected);
        }
    }
}

TEST(AutoDetection, StaysWithinEightChannels) {
    const std::string sensor = "|<Length>4</Length>|<Label>Part</Label>|</Sens>";
    // One slave and three Sens blocks can reach eight channels only if the description is applied
    // repeatedly. An IdUsed of 0 must not let that go on past the limit.
    const std::string file =
        identifierFile(device("<Id>0b-</Id>|<Sens Pos='0'>" + sensor + "|<Sens Pos='1'>" + sensor +
                              "|<Reg>|<IdUsed>0</IdUsed>|</Reg>|"
                              "<Sens Pos='0'>" +
                              sensor + "|<Reg>|<IdUsed>0</IdUsed>|</Reg>"));
    DetectionBench bench{road::engine};
    bench.addSlave({{8, 0}}, {.manufacturerId = 0x1A2B});

    EXPECT_EQ(bench.detect("idbiss.xml", file), Result::TooManyDataChannels);
    EXPECT_EQ(bench.channels, 8);
}

}  // namespace
}  // namespace legacy
