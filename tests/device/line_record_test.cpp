// The rules of the record alone: what each outcome of a transfer makes of what the handle knows.

#include "device/line_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using tpz::ChipProtocol;
using tpz::LineRecord;
using Outcome = LineRecord::Outcome;

constexpr int position = 2;
constexpr int bankSelect = 64;

/// Register 0 of a BiSS C chip with 13 bits, register 2 of one that runs BiSS.
constexpr int bissCFormat = 0x83;
constexpr int bissProtocol = 0x00;
constexpr int ssiProtocol = 0x40;

void take(LineRecord& record, Outcome outcome, int address, std::vector<int> values) {
    record.take(position, outcome, address, values);
}

/// A record of chips that have shown the configuration's bank.
LineRecord inBankZero() {
    LineRecord record;
    for (int each = 0; each < LineRecord::positionCount; ++each) {
        const int bank = 0;
        record.take(each, Outcome::read, bankSelect, std::span{&bank, 1});
    }
    return record;
}

/// A chip whose registers 0, 2 and 3 the record knows from a read in bank 0.
LineRecord readChip(int format = bissCFormat, int protocolBits = bissProtocol, int options = 0) {
    auto record = inBankZero();
    take(record, Outcome::read, 0, {format, 0, protocolBits, options});
    return record;
}

TEST(LineRecord, TakesEachOutcomeOfATransferByItsRule) {
    struct Case {
        const char* name;
        /// Transfers after a read of register 3 as 0x10, in bank 0.
        std::vector<std::pair<Outcome, std::vector<int>>> transfers;  // Each from register 3.
        std::optional<int> bank;                                      // Selected before the transfers.
        std::optional<int> known;
    };
    const Case cases[] = {
        {"an acknowledged write holds", {{Outcome::written, {0x20}}}, 0, 0x20},
        {"a read holds", {{Outcome::read, {0x30}}}, 0, 0x30},
        {"a failed write leaves it in doubt", {{Outcome::unconfirmed, {0x20}}}, 0, std::nullopt},
        {"a failed write leaves it in doubt, also of what it held",
         {{Outcome::unconfirmed, {0x10}}},
         0,
         std::nullopt},
        {"a write that nothing answers keeps what it held known",
         {{Outcome::sentUnanswered, {0x10}}},
         0,
         0x10},
        {"a write that nothing answers leaves another value in doubt",
         {{Outcome::sentUnanswered, {0x20}}},
         0,
         std::nullopt},
        {"a read after a failed write tells again",
         {{Outcome::unconfirmed, {0x20}}, {Outcome::read, {0x20}}},
         0,
         0x20},
        {"another bank shows nothing of it", {{Outcome::written, {0x20}}, {Outcome::read, {0x30}}}, 1, 0x10},
        {"in an unknown bank a write may reach it", {{Outcome::written, {0x20}}}, std::nullopt, std::nullopt},
        {"in an unknown bank a read tells nothing", {{Outcome::read, {0x30}}}, std::nullopt, 0x10},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto record = inBankZero();
        take(record, Outcome::read, 3, {0x10});
        if (each.bank) {
            take(record, Outcome::written, bankSelect, {*each.bank});
        } else {
            take(record, Outcome::unconfirmed, bankSelect, {5});
        }
        for (const auto& [outcome, values] : each.transfers) take(record, outcome, 3, values);
        EXPECT_EQ(record.configuration(position, 3), each.known);
        EXPECT_FALSE(record.configuration(position + 1, 3)) << "another chip";
    }
}

TEST(LineRecord, KnowsTheBankByItsOwnRules) {
    LineRecord record;
    EXPECT_EQ(record.bank(position), std::nullopt) << "a host may have left another bank selected";
    take(record, Outcome::written, 0, {bissCFormat});
    EXPECT_EQ(record.configuration(position, 0), std::nullopt) << "a write in an unknown bank";
    take(record, Outcome::read, bankSelect, {0});
    take(record, Outcome::unconfirmed, bankSelect, {0});
    EXPECT_EQ(record.bank(position), 0) << "a failed selection of the bank it shows";
    take(record, Outcome::unconfirmed, bankSelect, {1});
    EXPECT_EQ(record.bank(position), std::nullopt);
    EXPECT_FALSE(record.mayShowAnotherBank(position)) << "the bank last known was the configuration's";

    take(record, Outcome::written, bankSelect, {1});
    EXPECT_EQ(record.bank(position), 1);
    take(record, Outcome::unconfirmed, bankSelect, {0});
    EXPECT_EQ(record.bank(position), std::nullopt);
    EXPECT_TRUE(record.mayShowAnotherBank(position));

    // A read that shows the bank register holds for the whole read, also for the registers before it.
    std::vector<int> block(bankSelect + 1, 0x55);
    block[bankSelect] = 0;
    take(record, Outcome::read, 0, block);
    EXPECT_EQ(record.bank(position), 0);
    EXPECT_EQ(record.configuration(position, 7), 0x55);
    block[bankSelect] = 3;
    block[7] = 0x66;
    take(record, Outcome::read, 0, block);
    EXPECT_EQ(record.bank(position), 3);
    EXPECT_EQ(record.configuration(position, 7), 0x55);
}

TEST(LineRecord, TakesFromDetectionOnlyWhatTheConfigurationsBankShowed) {
    const auto detected = [](std::optional<int> bank, bool refused) {
        return LineRecord::Detected{
            .format = bissCFormat, .options = 0x80, .bank = bank, .bankRefused = refused};
    };
    struct Case {
        const char* name;
        std::optional<int> bank;
        bool refused;
        std::optional<int> format;
        std::optional<int> bankAfter;
    };
    const Case cases[] = {
        {"bank 0 shown", 0, false, bissCFormat, 0},
        {"another bank shown", 4, false, std::nullopt, 4},
        {"the bank refused by a chip without banks", std::nullopt, true, bissCFormat, 0},
        {"the bank not answered", std::nullopt, false, std::nullopt, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        LineRecord record;
        record.takeDetection(position, detected(each.bank, each.refused));
        EXPECT_EQ(record.configuration(position, 0), each.format);
        EXPECT_EQ(record.bank(position), each.bankAfter);
        EXPECT_EQ(record.configuration(position, 2), std::nullopt) << "a register that did not answer";
    }

    // A chip that refuses the bank register after it showed another may still show that one.
    LineRecord record;
    record.takeDetection(position, detected(4, false));
    record.takeDetection(position, detected(std::nullopt, true));
    EXPECT_EQ(record.bank(position), 4);
    take(record, Outcome::unconfirmed, bankSelect, {0});
    record.takeDetection(position, detected(std::nullopt, true));
    EXPECT_EQ(record.bank(position), std::nullopt);
    EXPECT_EQ(record.configuration(position, 0), std::nullopt);
}

TEST(LineRecord, TellsTheProtocolAndTheFrameOnlyFromWhatItKnows) {
    EXPECT_EQ(readChip().protocol(position), ChipProtocol::bissC);
    EXPECT_EQ(readChip(0x03).protocol(position), ChipProtocol::bissB);
    EXPECT_EQ(readChip(bissCFormat, ssiProtocol).protocol(position), ChipProtocol::ssi);

    auto ssiOnly = inBankZero();
    take(ssiOnly, Outcome::written, 2, {ssiProtocol});
    EXPECT_EQ(ssiOnly.protocol(position), ChipProtocol::ssi) << "the SSI bit alone tells";
    auto formatOnly = inBankZero();
    take(formatOnly, Outcome::written, 0, {bissCFormat});
    EXPECT_EQ(formatOnly.protocol(position), std::nullopt) << "the BiSS C bit alone does not";

    const auto frame = readChip(0x80 | 0x20 | 12, bissProtocol, 0xC0).frame(position);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, (tpz::ChipFrame{.lengthCode = 12,
                                      .extensionCode = 1,
                                      .protocol = ChipProtocol::bissC,
                                      .compact = true,
                                      .statusForm = true,
                                      .gray = false}));

    // In SSI the Gray bit of register 5 shapes the frame too.
    auto ssi = readChip(bissCFormat, ssiProtocol);
    EXPECT_EQ(ssi.frame(position), std::nullopt);
    take(ssi, Outcome::read, 5, {0x80});
    ASSERT_TRUE(ssi.frame(position));
    EXPECT_TRUE(ssi.frame(position)->gray);
    take(ssi, Outcome::unconfirmed, 3, {0x40});
    EXPECT_EQ(ssi.frame(position), std::nullopt) << "a register in doubt";
}

TEST(LineRecord, PlacesAFrameOnlyWhereTheFramesBeforeItAreBissCFramesItKnows) {
    const auto chain = [](std::vector<std::optional<int>> protocols) {
        auto record = inBankZero();
        for (int each = 0; each < std::ssize(protocols); ++each) {
            if (!protocols[each]) continue;
            const std::vector<int> registers{bissCFormat, 0, *protocols[each], 0, 0, 0};
            record.take(each, Outcome::read, 0, registers);
        }
        record.setChain(static_cast<int>(protocols.size()));
        return record;
    };
    EXPECT_TRUE(chain({ssiProtocol}).framesUpToKnown(0)) << "a single chip in SSI";
    EXPECT_FALSE(chain({ssiProtocol}).framesUpToKnown(1)) << "past the chain";
    EXPECT_TRUE(chain({bissProtocol, bissProtocol}).framesUpToKnown(0));
    EXPECT_FALSE(chain({bissProtocol, ssiProtocol}).framesUpToKnown(0)) << "an SSI frame before";
    EXPECT_TRUE(chain({ssiProtocol, bissProtocol}).framesUpToKnown(1)) << "an SSI frame after";
    EXPECT_FALSE(chain({ssiProtocol, bissProtocol}).framesUpToKnown(0)) << "an SSI chip in a chain";
    EXPECT_FALSE(chain({bissProtocol, std::nullopt}).framesUpToKnown(0)) << "an unknown frame before";
    EXPECT_FALSE(LineRecord{}.framesUpToKnown(0)) << "no chain";
}

TEST(LineRecord, LetsTheImageStandInOnlyForTheOneChipAssumed) {
    std::vector<int> image(16, 0);
    image[0] = bissCFormat;
    image[3] = 0x40;

    auto record = inBankZero();
    EXPECT_FALSE(record.imageMayStandIn());
    record.assumeOneChip();
    EXPECT_EQ(record.chainCount(), 1);
    ASSERT_TRUE(record.imageMayStandIn());
    take(record, Outcome::written, 3, {0x80});
    take(record, Outcome::unconfirmed, 5, {0x80});
    record.takeImage(position, image);
    EXPECT_EQ(record.configuration(position, 0), bissCFormat);
    EXPECT_EQ(record.configuration(position, 3), 0x80) << "what the chip was told stays";
    EXPECT_EQ(record.configuration(position, 5), std::nullopt) << "what may have changed stays in doubt";

    record.setChain(2);
    EXPECT_FALSE(record.imageMayStandIn()) << "a chain found";

    LineRecord another;
    another.noteImageRead();
    another.forgetLine();
    another.assumeOneChip();
    EXPECT_FALSE(another.imageMayStandIn()) << "an image of an earlier line";
    another.noteImageRead();
    EXPECT_TRUE(another.imageMayStandIn());
}

TEST(LineRecord, AConfirmationThatMeetsNoAnswerLeavesBothProtocolRegistersInDoubt) {
    const struct {
        const char* name;
        bool formatAnswered, protocolAnswered;
        bool formatKnown, protocolKnown;
    } cases[] = {
        {"both answered", true, true, true, true},
        {"register 0 did not answer", false, true, false, true},
        {"register 2 did not answer", true, false, true, false},
        {"neither answered", false, false, false, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto record = readChip();
        record.takeConfirmation(position, each.formatAnswered, each.protocolAnswered);
        EXPECT_EQ(record.configuration(position, 0).has_value(), each.formatKnown);
        EXPECT_EQ(record.configuration(position, 2).has_value(), each.protocolKnown);
    }
}

TEST(LineRecord, RemembersThatAChipRanOutsideBissCWhenItsProtocolIsInDoubt) {
    auto record = readChip(bissCFormat, ssiProtocol);
    EXPECT_TRUE(record.mayRunOutsideBissC(position));
    record.doubt(position, 2, 1);
    EXPECT_EQ(record.protocol(position), std::nullopt);
    EXPECT_TRUE(record.mayRunOutsideBissC(position)) << "as it last told";
    take(record, Outcome::read, 2, {bissProtocol});
    record.doubt(position, 2, 1);
    EXPECT_FALSE(record.mayRunOutsideBissC(position));
    EXPECT_FALSE(LineRecord{}.mayRunOutsideBissC(position)) << "a chip that told nothing";
}

TEST(LineRecord, KeepsTheChainOfAFailedDetectionButReadsNoFrameOfIt) {
    auto record = readChip();
    EXPECT_FALSE(LineRecord{}.knowsChip(position));
    EXPECT_TRUE(record.knowsChip(position));
    record.setChain(position + 1);
    ASSERT_TRUE(record.framesUpToKnown(position));
    record.doubtChain();
    EXPECT_EQ(record.chainCount(), position + 1);
    EXPECT_FALSE(record.framesUpToKnown(position));

    LineRecord fresh;
    fresh.doubtChain();
    fresh.assumeOneChip();
    EXPECT_EQ(fresh.chainCount(), 0) << "a detection failed: no single chip is assumed";
    fresh.forgetLine();
    fresh.assumeOneChip();
    EXPECT_EQ(fresh.chainCount(), 1);
}

TEST(LineRecord, KeepsTheProtocolBitsThatTheChipHas) {
    const auto ssiChip = readChip(0x03, ssiProtocol);
    EXPECT_EQ(ssiChip.withProtocolKept(position, 0, 0x85), 0x05);
    EXPECT_EQ(ssiChip.withProtocolKept(position, 2, 0x01), 0x41);
    EXPECT_EQ(ssiChip.withProtocolKept(position, 3, 0xC0), 0xC0) << "no protocol bits";
    const LineRecord unknown;
    EXPECT_EQ(unknown.withProtocolKept(position, 0, 0x05), 0x85) << "as a chip in BiSS C";
    EXPECT_EQ(unknown.withProtocolKept(position, 2, 0x41), 0x01);
}

}  // namespace
