/*
 * Drives the handle against simulated adapters, from selecting an interface to reading, writing
 * and committing master registers. Selection opens the transport, stops the master, identifies it
 * and tests a register; later calls depend on that state. Tests check the returned codes together
 * with the recorded traffic, since a refused or skipped access must also send nothing. In the
 * recorded frames, a leading 2 marks a register write and a leading 3 a read.
 */
#include "tests/src/handle_bench.h"

namespace legacy {
namespace {

using sim::Bytes;
using testing::ElementsAre;
using enum InterfaceType;

constexpr InterfaceType allTypes[] = {parallelStrobedA, parallelStrobedB, parallelSerial, kv1u, kv2u, kv3u,
                                      kv1uAlternative};

TEST(InterfaceSelection, TakesThePortAddressFromTheName) {
    // The name is read as a hexadecimal number with or without 0x, up to the first character that
    // does not fit: "3bcLPT" gives 0x3BC. An empty name means 0x378, while "LPT1" has no leading
    // digits and gives 0.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"", 0x378}, {"0x278", 0x278}, {"278", 0x278}, {"3bcLPT", 0x3BC}, {"LPT1", 0}};
    for (const auto& [name, base] : cases) {
        HandleBench bench{parallelStrobedA};
        // The simulated port sits at the expected address, so Ok shows that the handle used that
        // address.
        bench.port().base = base;
        EXPECT_EQ(bench.select(name), Result::Ok) << name;
    }
}

TEST(InterfaceSelection, OpensTheNamedKv1uWithThePinsAndClockOfItsMode) {
    for (const auto& [type, highPins] :
         {std::pair<InterfaceType, std::uint8_t>{kv1u, 0}, {kv1uAlternative, 2}}) {
        HandleBench bench{type};
        // The description is the given name "XY" plus " A". Selecting with an empty name does not
        // match it, so nothing is opened and the type stays none.
        bench.ftdi().description = "XY A";
        // The version text takes its digits from the hexadecimal form: 0x121204 reads 2.12.4,
        // without the leading 1.
        bench.world().ftdiDriverVersion = 0x121204;
        EXPECT_EQ(bench.select(), Result::InterfaceNotFound);
        EXPECT_EQ(bench.selected(), none);

        // The high byte of the divisor comes first here but goes out last, as the 0x86 command
        // wants the low byte first: 0x86, 0x2B, 0x01.
        bench.handle.SetFtdiFreq(0x01, 0x2B);
        bench.record();
        ASSERT_EQ(bench.select("XY"), Result::Ok);
        // 0x80 sets levels and directions of the low pins, 0x82 those of the high pins. The two
        // modes differ only in the high pin level, 0 or 2.
        EXPECT_EQ(bench.wire().writes.at(0),
                  (Bytes{0x80, 0x18, 0x1B, 0x82, highPins, 0x0A, 0x86, 0x2B, 0x01, 0x85}));
        EXPECT_EQ(bench.infoText(InfoText::device), "");
        EXPECT_EQ(bench.infoText(InfoText::driverVersion), "2.12.4");
    }
}

TEST(InterfaceSelection, StopsIdentifiesAndTestsTheMaster) {
    HandleBench bench{kv1u};
    bench.master().writeRegister(0xE2, 0x0F);
    bench.record();
    ASSERT_EQ(bench.select(), Result::Ok);
    // After the stop, EB and EA are read, with EA written first. Register E2 is then tested: its
    // value 0x0F is read, the complement 0xF0 is written and read back, and 0x0F is restored, so
    // the test leaves the register as it was.
    const std::vector<Bytes> frames{{2, 0xF4, 0x80}, {3, 0xEB, 0},    {2, 0xEA, 0}, {3, 0xEA, 0},
                                    {3, 0xE2, 0},    {2, 0xE2, 0xF0}, {3, 0xE2, 0}, {2, 0xE2, 0x0F}};
    EXPECT_EQ(bench.wire().spiFrames, frames);
}

TEST(InterfaceSelection, KeepsTheTypeOnlyOnceTheTransportIsOpen) {
    HandleBench bench{kv2u};
    // A stuck E2 fails the register test, which comes after the transport was opened; the type is
    // therefore kept despite the error.
    bench.master().stuck[0xE2] = true;
    EXPECT_EQ(bench.select(), Result::MasterCommFailed);
    EXPECT_EQ(bench.selected(), kv2u);

    // Types that cannot be opened also end the earlier selection: the type returns to none, the
    // driver version is cleared and no adapter stays open.
    for (const auto type : {card, static_cast<InterfaceType>(9)}) {
        EXPECT_EQ(bench.handle.SetInterface(type, ""), Result::InvalidInterface);
        EXPECT_EQ(bench.selected(), none);
        EXPECT_EQ(bench.infoText(InfoText::driverVersion), "");
        EXPECT_THAT(bench.world().leftOpen(), testing::IsEmpty());
    }
    char untouched = '#';
    EXPECT_EQ(bench.handle.GetInterfaceInfo(static_cast<InfoText>(2), &untouched), Result::InvalidParameter);
    EXPECT_EQ(untouched, '#');
}

TEST(InterfaceSelection, TheAlternativeModeReportsAFailedStop) {
    HandleBench bench{kv1uAlternative};
    // The first write, which sets up the pins, passes and the second one fails. The transport is
    // open by then, so the type remains selected.
    bench.stream().writeErrors = {0, 4};
    EXPECT_EQ(bench.select(), Result::UsbError);
    EXPECT_EQ(bench.selected(), kv1uAlternative);
}

TEST(InterfaceSelection, CanBeRepeatedAndUndone) {
    for (const auto type : allTypes) {
        HandleBench bench{type};
        EXPECT_EQ(bench.select(), Result::Ok);
        // Selecting again has to release the earlier connection, or the final check would find one
        // left open.
        EXPECT_EQ(bench.select(), Result::Ok);
        EXPECT_EQ(bench.handle.SetInterface(none, ""), Result::Ok);
        EXPECT_THAT(bench.world().leftOpen(), testing::IsEmpty());
    }
}

TEST(MasterIdentification, KnowsEachVersion) {
    // The revision matters as well as the version: 0x48 has 6 channels at revision 3 but 0 at
    // revision 2. The unknown version 0x11 is still accepted, with 0 channels and 64 register
    // bytes.
    const struct {
        std::uint8_t version, revision;
        std::uint32_t channels, registerBytes;
        bool extended;
    } masters[] = {{0x83, 0, 3, 32, false}, {0x48, 3, 6, 64, false}, {0x48, 2, 0, 64, false},
                   {0x52, 4, 8, 64, false}, {0x84, 1, 8, 32, false}, {0xC0, 1, 8, 32, true},
                   {0xC2, 1, 8, 32, true},  {0x11, 1, 0, 64, false}};
    for (const auto& master : masters) {
        SCOPED_TRACE(int{master.version});
        HandleBench bench{parallelStrobedB};
        bench.openAs(master.version, master.revision);
        EXPECT_EQ(bench.comParam(ComParam::MasterVersion), master.version);
        EXPECT_EQ(bench.comParam(ComParam::MasterRevision), master.revision);
        EXPECT_EQ(bench.comParam(ComParam::MaxSlaveCnt), master.channels);
        EXPECT_EQ(bench.comParam(ComParam::MaxRegCnt), master.registerBytes);
        EXPECT_EQ(bench.handle.GetMasterInfo().extendedMaster, master.extended);
    }
}

TEST(MasterAccess, ReadsWritesAndCommitsOverEveryInterface) {
    for (const auto type : allTypes) {
        SCOPED_TRACE(static_cast<int>(type));
        HandleBench bench{type};
        bench.open();
        auto& handle = bench.handle;
        std::uint32_t value = 0;

        EXPECT_EQ(handle.WriteMasterRegister(0xE8, 0xA5), Result::Ok);
        // A mask of 0x0F replaces only the low half: 0xA5 keeps its A0, 0x3C supplies 0C, and the
        // register ends at 0xAC.
        EXPECT_EQ(handle.WriteMasterRegister(0xE8, 0x3C, 0x0F), Result::Ok);
        EXPECT_EQ(bench.master().readRegister(0xE8), 0xAC);
        EXPECT_EQ(handle.ReadMasterRegister(0xE8, value), Result::Ok);
        EXPECT_EQ(value, 0xACU);

        handle.ComputeMasterImage();
        EXPECT_EQ(handle.CommitMasterRegister(0xE8, true), Result::Ok);
        EXPECT_EQ(bench.master().readRegister(0xE8), 124);
        // The register was just committed and its image has not changed, so the second commit must
        // not reach the driver at all.
        const auto calls = bench.world().driverCalls();
        EXPECT_EQ(handle.CommitMasterRegister(0xE8, true), Result::Ok);
        EXPECT_EQ(bench.world().driverCalls(), calls);

        bool ended = false;
        EXPECT_EQ(handle.ReadEndOfTransmission(ended), Result::Ok);
        EXPECT_TRUE(ended);
        // A hanging master does not finish the instruction, so the same query now has to turn the
        // flag back to false.
        bench.master().hangs = true;
        bench.master().writeInstruction(4);
        EXPECT_EQ(handle.ReadEndOfTransmission(ended), Result::Ok);
        EXPECT_FALSE(ended);
    }
}

TEST(MasterAccess, OnlyTheParallelPortChecksRanges) {
    {
        HandleBench bench{parallelSerial};
        bench.open();
        std::uint32_t value = 77;
        // Both arguments are out of range here and the address is reported, so it is checked
        // before the value.
        EXPECT_EQ(bench.handle.WriteMasterRegister(0x100, 0x100), Result::InvalidAddress);
        EXPECT_EQ(bench.handle.WriteMasterRegister(0xE8, 0x100), Result::InvalidValue);
        EXPECT_EQ(bench.handle.ReadMasterRegister(0x100, value), Result::InvalidAddress);
        EXPECT_EQ(value, 77U);
        EXPECT_TRUE(bench.wire().portWrites.empty());
    }
    HandleBench bench{kv1u};
    bench.open();
    // This adapter keeps the low byte of each argument instead: 0x1E8 becomes E8 and 0x155 becomes
    // 55.
    EXPECT_EQ(bench.handle.WriteMasterRegister(0x1E8, 0x155), Result::Ok);
    EXPECT_THAT(bench.wire().spiFrames, ElementsAre(Bytes{2, 0xE8, 0x55}));
}

TEST(MasterAccess, AMaskedWriteWhoseReadFailsWritesNothing) {
    HandleBench bench{kv1u};
    bench.open();
    // A masked write must read the register first. When that answer is missing, the old bits are
    // unknown, so only the read frame may appear in the log.
    bench.stream().silent = true;
    EXPECT_EQ(bench.handle.WriteMasterRegister(0xE8, 0x3C, 0x0F), Result::UsbError);
    EXPECT_THAT(bench.wire().spiFrames, ElementsAre(Bytes{3, 0xE8, 0}));
}

TEST(MasterAccess, ACommitThatDoesNotVerifyIsTriedAgain) {
    HandleBench bench{kv2u};
    bench.open();
    bench.master().stuck[0xE8] = true;
    bench.handle.SetComParam(ComParam::FreqAgs, 9);
    bench.handle.ComputeMasterImage();
    // The failed commit must not count as done; otherwise the next one would be skipped as
    // unchanged and the register would never receive 9.
    EXPECT_EQ(bench.handle.CommitMasterRegister(0xE8, true), Result::MasterCommFailed);

    bench.master().stuck[0xE8] = false;
    EXPECT_EQ(bench.handle.CommitMasterRegister(0xE8, true), Result::Ok);
    EXPECT_EQ(bench.master().readRegister(0xE8), 9);

    // 0x100 does not fit into a one-byte register, so the commit is refused and the master keeps
    // 9.
    bench.handle.SetComParam(ComParam::FreqAgs, 0x100);
    bench.handle.ComputeMasterImage();
    EXPECT_EQ(bench.handle.CommitMasterRegister(0xE8, true), Result::InvalidValue);
    EXPECT_EQ(bench.master().readRegister(0xE8), 9);
}

TEST(MasterAccess, NeedsAnInterfaceUnlessThereIsASnapshot) {
    LegacyBissHandle handle;
    std::uint32_t word = 77;
    std::uint8_t byte = 0;
    bool ended = false;
    EXPECT_EQ(handle.WriteMasterRegister(0, 0), Result::InvalidInterface);
    EXPECT_EQ(handle.ReadMasterRegister(0, word), Result::InvalidInterface);
    EXPECT_EQ(handle.CommitMasterRegister(0, false), Result::InvalidInterface);
    EXPECT_EQ(handle.ReadEndOfTransmission(ended), Result::InvalidInterface);
    // An empty snapshot counts as none, so the call falls back to the interface and fails. With
    // the bytes 5 and 6, address 1 gives 6 and address 2 is past the end.
    EXPECT_EQ(handle.ReadMasterRegisterFrom(1, byte, {}), Result::InvalidInterface);
    EXPECT_EQ(word, 77U);
    EXPECT_EQ(handle.GetMasterInfo().maxRegisterBytes, 0U);

    EXPECT_EQ(handle.ReadMasterRegisterFrom(1, byte, Bytes{5, 6}), Result::Ok);
    EXPECT_EQ(byte, 6);
    EXPECT_EQ(handle.ReadMasterRegisterFrom(2, byte, Bytes{5, 6}), Result::InvalidAddress);
}

TEST(Kv1uPins, OnlyTheUpperThreeAreTheUsers) {
    HandleBench bench{kv1u};
    std::uint32_t directions = 0;
    std::uint32_t values = 0;
    // Only bits 5 to 7 are taken over: directions 0x7F become 0x60 and values 0x3F become 0x20.
    // Without an open adapter they are just stored, with no driver call.
    EXPECT_EQ(bench.handle.SetKv1uPins(0x7F, 0x3F), Result::Ok);
    EXPECT_EQ(bench.handle.GetKv1uPins(directions, values), Result::Ok);
    EXPECT_EQ(std::pair(directions, values), std::pair(0x60U, 0x20U));
    EXPECT_EQ(bench.world().driverCalls(), 0U);

    bench.open();
    bench.ftdi().inputLevels = 0x80;
    // The user's bits are merged with the fixed ones: level 0x40 with 0x18 gives 0x58, direction
    // 0x60 with 0x1B gives 0x7B. Reading back adds the input level 0x80, hence 0xD8.
    EXPECT_EQ(bench.handle.SetKv1uPins(0x60, 0x47), Result::Ok);
    EXPECT_THAT(bench.wire().writes, ElementsAre(Bytes{0x80, 0x58, 0x7B, 0x82, 0x00, 0x0A}));
    EXPECT_EQ(bench.handle.GetKv1uPins(directions, values), Result::Ok);
    EXPECT_EQ(std::pair(directions, values), std::pair(0x7BU, 0xD8U));

    bench.adapter().unplug();
    EXPECT_EQ(bench.handle.SetKv1uPins(0, 0), Result::UsbError);
    EXPECT_EQ(bench.handle.GetKv1uPins(directions, values), Result::UsbError);
}

}  // namespace
}  // namespace legacy
