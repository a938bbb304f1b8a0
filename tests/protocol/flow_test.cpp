/*
 * Feeds CDS bits to the control communication flows one frame at a time and compares the CDM bits
 * they send. run plays whole exchanges through peekCdm and lastReceivedCds, while skipping and
 * ignoring ask for the CDMs that can be told in advance without moving the flow. The header and
 * byte parts are tested first, then the write, read and command flows. Each CDS of an exchange
 * must be handed over, skipped or ignored in frame order, and a completed flow throws on a further
 * one.
 */
#include <gtest/gtest.h>

#include <string>

#include "protocol/command_flow.h"
#include "protocol/register_flows.h"
#include "tests/support/failure.h"
#include "tests/support/sequences.h"

// Bit strings are in frame order, and their blanks are for the eye.

namespace biss {
namespace {

using exception::RegisterAccessFailed;
using exception::RegisterCommunicationFailed;
using support::withoutBlanks;
using testing::ElementsAre;
using Header = RegisterCommunicationHeaderPart;
using WriteFlow = WriteSlaveRegisterCommunicationFlow;
using ReadFlow = ReadSlaveRegisterCommunicationFlow;

// The CRC includes the leading 1: the eleven bits 1 000 0000000 are 0x400, whose CRC is 0110.
const std::string headerCdm = "1 000 0000000 0110 ";  // slave 0, address 0
// Slave 0 acknowledges in the first frame. The last two bits echo the 0 1 that a write sends one
// frame earlier; a read sends 1 0 and gets that back.
const std::string writeOpeningCds = "1 00000000000000 0 0 1 ";
const std::string readOpeningCds = "1 00000000000000 0 1 0 ";
const std::string byteA5 = "10100101 0100 ";
const std::string byte00 = "00000000 1111 ";
const std::string busyTimeout = "Wait for slave busy timeout. CDS S bit set not set to high";

const auto overflows = failsWith<std::overflow_error>("call lastReceivedCds on completed communication part");
const auto notImplemented = failsWith<std::runtime_error>("not implemented");

/// Runs one frame for each CDS and returns the CDMs.
std::string run(ControlCommunicationFlow& flow, const std::string& cds) {
    std::string cdm;
    for (const char bit : withoutBlanks(cds)) {
        // The CDM of a frame may depend on the CDS of the same frame, so the flow offers one for
        // each value. It has to be read before lastReceivedCds, which moves on to the next frame.
        cdm += static_cast<char>('0' + (bit == '1' ? flow.peekCdm().onCds1 : flow.peekCdm().onCds0));
        flow.lastReceivedCds(bit == '1');
    }
    return cdm;
}

auto running(ControlCommunicationFlow&& flow, const std::string& cds) {
    // The lambda keeps only a reference to the flow. With a temporary it must be called within the
    // same full expression.
    return [&flow, cds] { run(flow, cds); };
}

std::string predicted(const ControlCommunicationFlow& flow,
                      decltype(&ControlCommunicationFlow::predictCdmSkipping) predict, std::uint32_t limit) {
    std::vector<std::uint8_t> cdm(limit);
    cdm.resize((flow.*predict)(cdm.data(), limit));
    std::string text;
    for (const std::uint8_t bit : cdm) text += static_cast<char>('0' + bit);
    return text;
}

std::string skipping(const ControlCommunicationFlow& flow) {
    return predicted(flow, &ControlCommunicationFlow::predictCdmSkipping, 64);
}

std::string ignoring(const ControlCommunicationFlow& flow, std::uint32_t limit = 64) {
    return predicted(flow, &ControlCommunicationFlow::predictCdmIgnoring, limit);
}

TEST(HeaderPart, SendsIdAddressAndCrcAndCollectsTheAcknowledges) {
    const std::string cdm = withoutBlanks("1 010 0110101 1001 0");
    // Only seven address bits are sent, so 0xB5 goes out as 0110101, which is 0x35.
    Header header{2, 0xB5};
    EXPECT_EQ(skipping(header), cdm);
    EXPECT_EQ(ignoring(header, 5), cdm.substr(0, 5));
    EXPECT_TRUE(header.isAtStart());

    // All CDMs count as complete after 15 frames, but the part still takes two more CDS before it
    // is complete itself.
    EXPECT_EQ(run(header, "101000001 111111"), cdm.substr(0, 15));
    EXPECT_TRUE(header.isCdmComplete());
    EXPECT_FALSE(header.isComplete());
    EXPECT_EQ(run(header, "1"), "0");
    // Acknowledges fill up from bit 0: 101000001 sets bits 0, 2 and 8, giving 0x105.
    EXPECT_EQ(header.acknowledges(), 0x105);

    header.skipLastCds();
    EXPECT_TRUE(header.isComplete());
    EXPECT_THAT([&] { header.lastReceivedCds(false); }, overflows);
    EXPECT_THAT([&] { header.ignoreLastCds(); }, overflows);
}

TEST(HeaderPart, NeedsTheAcknowledgeOfItsOwnSlaveOnly) {
    // The third frame belongs to slave 2, so its 0 fails although slaves 0 and 1 have
    // acknowledged.
    EXPECT_THAT(running(Header{2, 0}, "110"), failsWith<RegisterCommunicationFailed>(""));
    // The third argument turns expectsCds off, yet a missing acknowledge that is handed in still
    // fails.
    EXPECT_THAT(running(Header{7, 0, true}, "11111110"), failsWith<RegisterCommunicationFailed>(""));
    // Number 8 does not fit the three id bits, and no acknowledge is demanded for it.
    EXPECT_NO_THROW(running(Header{8, 0}, std::string(16, '0'))());
    EXPECT_TRUE(Header(0, 0).expectsCds());
    EXPECT_FALSE(Header(0, 0, true).expectsCds());
}

TEST(BytePart, WaitsTwentyFramesForTheStartBit) {
    const std::string busy(19, '0');
    WriteRegisterCommunicationPart part{0x00};
    EXPECT_TRUE(part.isAtStart());
    EXPECT_EQ(run(part, busy), std::string(19, '1'));
    EXPECT_FALSE(part.isAtStart());
    // Nothing can be foretold while the slave is busy, since the next CDM depends on its start
    // bit. Ignoring answers instead assumes that the slave is ready at once.
    EXPECT_EQ(skipping(part), "");
    EXPECT_EQ(ignoring(part), withoutBlanks(byte00 + "0"));
    EXPECT_THAT([&] { part.skipLastCds(); },
                failsWith<exception::CommunicationFailed>("skipLastCds is not possible for the 'S' bit"));
    EXPECT_EQ(run(part, "1"), "0");
    EXPECT_EQ(skipping(part), withoutBlanks("0000000 1111 0"));

    // Once the twentieth CDS is 0 too, a start bit in the next frame comes too late.
    for (const char* late : {"00", "01"}) {
        EXPECT_THAT(running(WriteRegisterCommunicationPart{0}, busy + late),
                    failsWith<RegisterCommunicationFailed>(busyTimeout));
        EXPECT_THAT(running(ReadRegisterCommunicationPart{}, busy + late),
                    failsWith<RegisterAccessFailed>(busyTimeout));
    }
}

TEST(WriteFlow, SendsEachByteOnceTheSlaveIsReady) {
    WriteFlow flow{0, 0, {0xA5, 0x00}};
    EXPECT_EQ(skipping(flow), withoutBlanks(headerCdm + "011"));
    EXPECT_EQ(ignoring(flow), withoutBlanks(headerCdm + "011" + byteA5 + "0 1" + byte00 + "0"));
    // A null buffer with limit 0 asks for the full length: 18 opening bits, 12 for the first byte,
    // 2 between the bytes, 12 for the second and 1 at the end.
    EXPECT_EQ(flow.predictCdmIgnoring(nullptr, 0), 45U);

    // Each echo arrives one frame after its bit, so the CDMs run one bit ahead of the CDS. The
    // byte counts as done once its last CRC bit has come back.
    EXPECT_EQ(run(flow, writeOpeningCds + "1" + byteA5), withoutBlanks(headerCdm + "011" + byteA5 + "0"));
    EXPECT_EQ(flow.bytesDone(), 1U);
    EXPECT_EQ(skipping(flow), "");
    EXPECT_FALSE(flow.isCdmComplete());

    EXPECT_EQ(run(flow, "0 00 1" + byte00), withoutBlanks("1 11" + byte00 + "0"));
    EXPECT_TRUE(flow.isComplete() && flow.isCdmComplete());
    EXPECT_EQ(flow.bytesDone(), 2U);
    EXPECT_EQ(ignoring(flow), "");
    EXPECT_THAT([&] { flow.lastReceivedCds(false); }, overflows);
    EXPECT_THAT([&] { flow.skipLastCds(); }, overflows);
}

TEST(WriteFlow, FailsOnEveryWrongEcho) {
    const std::string good = withoutBlanks(writeOpeningCds + "1" + byteA5);
    const auto withWrongFrame = [&](std::size_t frame) {
        std::string cds = good;
        // Flipping the lowest bit turns the character 0 into 1 and back.
        cds[frame] ^= 1;
        return [cds] { running(WriteFlow{0, 0, {0xA5}}, cds)(); };
    };
    // These two frames echo the bits that select writing. Frame 18 is left out because a 0 there
    // only means that the slave is busy.
    for (const std::size_t frame : {16, 17}) {
        EXPECT_THAT(withWrongFrame(frame), failsWith<RegisterAccessFailed>(""));
    }
    // Frames 19 to 26 echo the data bits and 27 to 30 the CRC bits.
    for (std::size_t frame = 19; frame < good.size(); ++frame) {
        EXPECT_THAT(withWrongFrame(frame),
                    failsWith<RegisterCommunicationFailed>(
                        frame < 27 ? "Register write fail: send DATA bit != received DATA bit"
                                   : "Register write fail: send CRC bit != received CRC bit"))
            << frame;
    }
    EXPECT_THROW(WriteFlow(0, 0, {}), std::out_of_range);
}

TEST(ReadFlow, ReceivesBytesAndEndsOneOrTwoFramesAfterTheLast) {
    // While a byte comes in, the flow sends 0 from the start bit through the 12 data and CRC bits.
    // A 1 afterwards asks for the next byte.
    const std::string silence(13, '0');
    for (const std::string ending : {"1", "00"}) {
        ReadFlow flow{0, 0, 2, false};
        EXPECT_EQ(skipping(flow), withoutBlanks(headerCdm + "101"));
        EXPECT_EQ(run(flow, readOpeningCds + "0 1" + byteA5 + "0 1" + byte00),
                  withoutBlanks(headerCdm + "101 1" + silence + "1" + silence));
        EXPECT_THAT(flow.received(), ElementsAre(0xA5, 0x00));
        EXPECT_FALSE(flow.isCdmComplete());

        EXPECT_EQ(run(flow, ending.substr(0, 1)), "0");
        EXPECT_TRUE(flow.isCdmComplete());
        EXPECT_FALSE(flow.expectsCds());
        // For the ending 00, one more frame with CDM 0 follows; for the ending 1 there is none,
        // and both strings are empty.
        EXPECT_EQ(run(flow, ending.substr(1)), ending.substr(1));
        flow.skipLastCds();
        EXPECT_THAT([&] { flow.lastReceivedCds(false); }, overflows);
    }
}

TEST(ReadFlow, KeepsOnlyTheBytesBeforeAnyDamagedBit) {
    // Bits 0 to 7 damage the data and 8 to 11 the CRC. Either way the byte must not show up in
    // received().
    for (std::size_t bit = 0; bit < 12; ++bit) {
        std::string damaged = withoutBlanks(byte00);
        damaged[bit] ^= 1;
        ReadFlow flow{0, 0, 2, false};
        run(flow, readOpeningCds + "1" + byteA5 + "0 1");
        EXPECT_THAT([&] { run(flow, damaged); }, failsWith<RegisterCommunicationFailed>("Data CRC fail"));
        EXPECT_THAT(flow.received(), ElementsAre(0xA5));
    }
}

TEST(ReadFlow, ReadsOneByteForACountOfZeroAndCannotIgnoreIt) {
    ReadFlow flow{0, 0, 0, true};
    EXPECT_THAT([&] { ignoring(flow); }, notImplemented);
    run(flow, readOpeningCds);
    EXPECT_THAT([&] { flow.ignoreLastCds(); },
                failsWith<exception::NotSupported>("ignoreLastCds makes no sense with read data"));
    run(flow, "1" + byteA5 + "1");
    EXPECT_TRUE(flow.isComplete());
    EXPECT_THAT(flow.received(), ElementsAre(0xA5));
}

TEST(CommandFlow, SendsTheSelectionAndCollectsTheAnswers) {
    const struct {
        std::uint8_t selection, command;
        std::string cdm, cds;
        std::uint8_t answer;
    } cases[] = {
        {0x05, 2, "0 10100000 10 1010 1 0000000 1 0", "110000001 11 1111 1 1010000 1 1", 0x85},
        {0x00, 1, "0 00000000 01 1100 1 1 0", "110000001 11 1111 1 1 1", 0},
    };
    for (const auto& c : cases) {
        CommandCommunicationFlow flow{c.selection, c.command};
        EXPECT_EQ(skipping(flow), withoutBlanks(c.cdm));
        EXPECT_THAT([&] { ignoring(flow); }, notImplemented);
        EXPECT_EQ(run(flow, c.cds), withoutBlanks(c.cdm));
        EXPECT_EQ(flow.acknowledges(), 0x103);
        // The answers come lowest slave first in frames 16 to 23: 1 0 1 0 0 0 0 1 gives 0x85.
        // Without a selection these frames are missing and the answer stays 0.
        EXPECT_EQ(flow.answer(), c.answer);
        EXPECT_TRUE(flow.isCdmComplete());
        EXPECT_THAT([&] { flow.lastReceivedCds(false); }, overflows);
    }
}

}  // namespace
}  // namespace biss
