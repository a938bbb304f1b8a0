#include "tests/connection/with_mock_master.h"

namespace {

using testing::ElementsAre;

constexpr std::uint32_t any = 0xFFFFFFFF;

TEST(ComParams, HaveTheirDefaultsAndRanges) {
    const struct {
        std::uint32_t id, initial, highest;
    } writable[] = {{2, 0, 2},    {3, 0, 1},    {4, 4, 31},     {5, 2, 7},    {6, 124, 255},
                    {7, 0, 7},    {8, 0, 127},  {9, 0, 1},      {10, 0, 255}, {11, 0, any},
                    {12, 0, any}, {15, 0, any}, {16, 124, 255}, {17, 0, 255}, {18, 0, any},
                    {19, 0, any}, {21, 0, any}, {22, 0, any},   {23, 0, any}};
    const Connection biss;
    for (const auto [id, initial, highest] : writable) {
        SCOPED_TRACE(id);
        EXPECT_EQ(biss.get(Com{id}), initial);
        biss.set(Com{id}, highest);
        if (highest != any) {
            EXPECT_FAILURE(BISS_SetComParam(biss, Com{id}, highest + 1), Result::invalidValue,
                           "Invalid Value for Config for Configuration.");
        }
        EXPECT_EQ(biss.get(Com{id}), highest);
    }
    EXPECT_EQ(BISS_SetComParam(biss, Com::masterClock, 16), Result::invalidValue);

    for (const std::uint32_t id : {0, 1, 13, 14, 20}) {
        EXPECT_FAILURE(BISS_SetComParam(biss, Com{id}, 1), Result::invalidParameter,
                       "Configuration is read-only.");
        EXPECT_EQ(biss.get(Com{id}), 0U);
    }
    std::uint32_t value = 0;
    EXPECT_EQ(BISS_GetComParam(biss, Com{24}, &value), Result::invalidParameter);
}

TEST(FrameParams, AreCheckedAndStored) {
    const struct {
        std::uint32_t channel, id, value;
        Result result;
        std::uint32_t readBack;
    } cases[] = {
        {3, 0, 24, Result::ok, 24},
        {3, 1, 0x43, Result::ok, 0x43},
        {3, 2, 0, Result::ok, 0},
        {3, 3, 65536, Result::ok, 65536},
        {3, 6, 0, Result::ok, 1},
        {3, 7, 0x12345, Result::ok, 0x2345},
        {3, 8, 1, Result::ok, 1},
        {3, 9, 20, Result::ok, 20},
        {3, 10, 2, Result::ok, 2},
        {3, 11, 5, Result::ok, 0},
        {8, 0, 1, Result::invalidParameter},
        {0, 12, 0, Result::invalidParameter},
        {0, 4, 0, Result::invalidParameter},
        {0, 5, 0, Result::invalidParameter},
        {0, 2, 2, Result::invalidValue},
        {0, 8, 2, Result::invalidValue},
        {0, 3, 65537, Result::invalidValue},
    };
    const Connection biss;
    for (const auto [channel, id, value, result, readBack] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(BISS_SetFrameParam(biss, channel, Frame{id}, value), result);
        if (result == Result::ok) {
            EXPECT_EQ(biss.get(channel, Frame{id}), readBack);
        }
    }

    // The channels below one that was set have an inverted CRC, those above it have none.
    EXPECT_EQ(biss.get(1, Frame::crcInverted), 1U);
    EXPECT_EQ(biss.get(5, Frame::crcInverted), 0U);
    EXPECT_EQ(biss.get(Com::dataChannelCount), 1U);
    std::uint32_t value = 0;
    EXPECT_EQ(BISS_GetFrameParam(biss, 0, Frame::reserved, &value), Result::invalidParameter);
}

TEST(Labels, AreSetAndReadOneByOne) {
    const Connection biss;
    EXPECT_OK(BISS_SetSlaveLabel(biss, 2, "maker", "slave", "third"));
    EXPECT_OK(BISS_SetSlaveLabel(biss, 2, nullptr, "renamed", nullptr));
    EXPECT_THAT(biss.labels(2), ElementsAre("maker", "renamed", "third"));
    EXPECT_THAT(biss.labels(5), ElementsAre("", "", ""));
    EXPECT_FAILURE(BISS_SetSlaveLabel(biss, 8, "", "", ""), Result::invalidParameter, "Invalid slave id");

    char second[16] = {};
    EXPECT_OK(BISS_SetScdContentLabels(biss, 1, 1, "angle", "degrees"));
    EXPECT_OK(BISS_GetScdContentLabels(biss, 1, 1, nullptr, 0, second, sizeof second));
    EXPECT_STREQ(second, "degrees");
    EXPECT_THAT(biss.contents(1), ElementsAre(":0", "angle:0"));
    EXPECT_FAILURE(BISS_SetScdContentLabels(biss, 8, 65536, "", ""), Result::invalidParameter,
                   "Invalid data channel id");
    EXPECT_FAILURE(BISS_SetScdContentLabels(biss, 0, 65536, "", ""), Result::invalidParameter,
                   "Invalid content index");
}

TEST(Labels, AreCutToTheCallersBufferAndSaySo) {
    const Connection biss;
    EXPECT_OK(BISS_SetSlaveLabel(biss, 3, "maker", "", "third"));
    EXPECT_OK(BISS_SetScdContentLabels(biss, 3, 0, "angle", "deg"));
    const char* const cut = "Text buffer too small: the text was cut";
    const char* const nothing = "(not terminated)";
    const struct {
        std::size_t size;
        const char *maker, *label;
        Result result;
    } cases[] = {
        {64, "maker", "angle", Result::ok},
        {6, "maker", "angle", Result::ok},
        {5, "make", "angl", Result::invalidParameter},
        {1, "", "", Result::invalidParameter},
        {0, nothing, nothing, Result::invalidParameter},
    };
    for (const auto& [size, makerText, labelText, result] : cases) {
        SCOPED_TRACE(size);
        GuardedText maker{size}, slave{1}, third{size}, label{size}, second{4};
        EXPECT_EQ(BISS_GetSlaveLabel(biss, 3, maker.data(), maker.size(), slave.data(), slave.size(),
                                     third.data(), third.size()),
                  result);
        EXPECT_EQ(
            BISS_GetScdContentLabels(biss, 3, 0, label.data(), label.size(), second.data(), second.size()),
            result);
        if (result != Result::ok) {
            EXPECT_EQ(lastDetail(), cut);
        }
        for (const auto* buffer : {&maker, &slave, &third, &label, &second})
            EXPECT_TRUE(buffer->guardIntact());
        EXPECT_EQ(maker.text(), makerText);
        EXPECT_EQ(label.text(), labelText);
        EXPECT_EQ(slave.text(), "");
        EXPECT_EQ(second.text(), "deg");
    }

    GuardedText untouched{64};
    EXPECT_FAILURE(BISS_GetSlaveLabel(biss, 8, untouched.data(), untouched.size(), nullptr, 0, nullptr, 0),
                   Result::invalidParameter, "Invalid slave id");
    EXPECT_EQ(untouched.text(), nothing);
}

TEST(ContentParams, DeriveAMissingValueCountFromTheLength) {
    const std::pair<Words, Words> cases[] = {{{7, 12, 0, 9}, {1, 12, 4096, 9}},
                                             {{0, 32, 0, 0}, {0, 32, any, 0}},
                                             {{0, 12, 3600, 0}, {0, 12, 3600, 0}},
                                             {{0, 0, 0, 0}, {0, 0, 0, 0}}};
    const Connection biss;
    for (const auto& [given, expected] : cases) {
        Words read(4);
        EXPECT_OK(BISS_SetScdContentParams(biss, 0, 0, given.data()));
        EXPECT_OK(BISS_GetScdContentParams(biss, 0, 0, read.data()));
        EXPECT_EQ(read, expected);
    }
}

using WriteMasterParams = WithMockMaster;

TEST_F(WriteMasterParams, ConvertsTheCodes) {
    biss.set(Com::protocol, 2);
    biss.set(Com::masterClock, 9);
    biss.set(Com::frameRate, 159);
    biss.set(Com::lineInterface, 1);

    const testing::InSequence inOrder;
    EXPECT_CALL(master, setProtocol(biss::Master::Protocol::ssi));
    EXPECT_CALL(master, setMasterClock(1e6));
    EXPECT_CALL(master, setBissBRegisterCommunicationClockDivisor(8));
    EXPECT_CALL(master, setFrameRate(1000));
    EXPECT_CALL(master, setPhysicalInterface(biss::Master::PhysicalInterface::ttl));
    EXPECT_CALL(master, configureDataChannels());
    EXPECT_OK(BISS_WriteMasterParams(biss));
}

TEST_F(WriteMasterParams, HandsOverTheChannelsUpToTheLastWithALength) {
    biss.set(0, Frame::length, 10);
    biss.set(0, Frame::crcPolynomial, 0x43);
    biss.set(1, Frame::crcPolynomial, 0x13);
    biss.set(1, Frame::crcInverted, 0);
    biss.set(2, Frame::length, 40);
    biss.set(2, Frame::crcPolynomial, 0x1864CFB);
    biss.set(3, Frame::length, 0);
    const auto channel = [](std::uint32_t length, std::uint32_t polynomial, std::uint16_t mask) {
        return biss::DataChannel{.length = length, .crcPolynomial = polynomial, .crcXorMask = mask};
    };

    for (int repeat = 0; repeat < 2; ++repeat) {
        EXPECT_OK(BISS_WriteMasterParams(biss));
        EXPECT_THAT(master.channels,
                    ElementsAre(channel(4, 0x43, 0x3F), channel(0, 0x13, 0), channel(16, 0x1864CFB, 0xFFFF)));
    }

    biss.set(0, Frame::length, 5);
    EXPECT_FAILURE(BISS_WriteMasterParams(biss), Result::invalidValue, "< configured CRC length");
}

using AutoDetection = WithMockMaster;

TEST_F(AutoDetection, CountsTheSlavesInALongFrameAtTheRegisterRate) {
    biss.set(0, Frame::crcPolynomial, 0x43);
    biss.set(Com::frameRate, 0);
    biss.set(Com::registerFrameRate, 159);
    const auto longChannel = testing::AllOf(testing::Field(&biss::DataChannel::length, 64),
                                            testing::Field(&biss::DataChannel::crcPolynomial, 0));

    const testing::InSequence inOrder;
    EXPECT_CALL(master, setRegisterCommunicationProtocol(MockMaster::RegisterProtocol::bissC));
    for (const double rate : {1e6, 1000.0}) {
        EXPECT_CALL(master, setFrameRate(rate));
        EXPECT_CALL(master, configureDataChannels);
    }
    EXPECT_CALL(master, initBissCommunication);
    EXPECT_CALL(master, readSlaveRegisters(0, 0x42, 2)).WillOnce(testing::Return(Bytes{1, 2}));
    EXPECT_CALL(master, readSlaveRegisters(1, 0x42, 2)).WillOnce(testing::Return(Bytes{1}));

    int slaveCount = 0;
    EXPECT_EQ(BISS_AutoDetection(biss, "no such file", &slaveCount, 1), Result::fileNotFound);
    EXPECT_THAT(master.channels, ElementsAre(longChannel, longChannel, longChannel));
}

}  // namespace
