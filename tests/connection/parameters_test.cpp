/*
 * Pins down how a connection checks, stores and converts its parameters and labels. The first
 * tests work on a bare connection and read back what they set. Those with a mocked master then
 * follow the stored codes to the calls that BISS_WriteMasterParams and BISS_AutoDetection make,
 * where a code has become a rate, a divisor or a channel description. The last test fixes the
 * numbers behind the enumerators.
 */
#include "tests/connection/with_mock_master.h"

#include <utility>

namespace {

using testing::ElementsAre;

// As a highest value it means that the parameter takes all 32-bit numbers.
constexpr std::uint32_t any = 0xFFFFFFFF;

TEST(ComParams, HaveTheirDefaultsAndRanges) {
    const struct {
        Com id;
        std::uint32_t initial, highest;
    } writable[] = {{Com::protocol, 0, 2},
                    {Com::userFlag, 0, 1},
                    {Com::masterClock, 4, 31},
                    {Com::bissBClockExponent, 2, 7},
                    {Com::frameRate, 124, 255},
                    {Com::scdRegisterSlave, 0, 7},
                    {Com::scdRegisterAddress, 0, 127},
                    {Com::scdRegisterWrite, 0, 1},
                    {Com::scdRegisterData, 0, 255},
                    {Com::holdCdmRegisterMode, 0, any},
                    {Com::slaveTimeout, 0, any},
                    {Com::userValue15, 0, any},
                    {Com::registerFrameRate, 124, 255},
                    {Com::edsStartBank, 0, 255},
                    {Com::userValue18, 0, any},
                    {Com::lineInterface, 0, any},
                    {Com::userValue21, 0, any},
                    {Com::userValue22, 0, any},
                    {Com::holdCdmOnWrite, 0, any}};
    const Connection biss;
    for (const auto [id, initial, highest] : writable) {
        SCOPED_TRACE(static_cast<std::uint32_t>(id));
        EXPECT_EQ(biss.get(id), initial);
        biss.set(id, highest);
        // For a parameter without a limit, highest + 1 would wrap to 0, a valid value.
        if (highest != any) {
            EXPECT_FAILURE(BISS_SetComParam(biss, id, highest + 1), Result::invalidValue,
                           "Invalid Value for Config for Configuration.");
        }
        // Reads the highest value once more, since a refused value must not replace the stored
        // one.
        EXPECT_EQ(biss.get(id), highest);
    }
    // The clock codes have a gap: 31 is accepted above, but 16 is not.
    EXPECT_EQ(BISS_SetComParam(biss, Com::masterClock, 16), Result::invalidValue);

    // No interface is selected and no channel has a length, so these values are still 0.
    for (const Com id : {Com::masterVersion, Com::masterRevision, Com::maxDataChannels, Com::maxRegisterCount,
                         Com::dataChannelCount}) {
        EXPECT_FAILURE(BISS_SetComParam(biss, id, 1), Result::invalidParameter,
                       "Configuration is read-only.");
        EXPECT_EQ(biss.get(id), 0U);
    }
    std::uint32_t value = 0;
    EXPECT_EQ(BISS_GetComParam(biss, Com{biss_api::comParamCount}, &value), Result::invalidParameter);
}

TEST(FrameParams, AreCheckedAndStored) {
    // A successful write need not read back as written: the CRC start value keeps its low 16 bits,
    // so 0x12345 becomes 0x2345, `enabled` stays 1 after a 0, and `unused` stays 0 after a 5.
    // Cases that fail leave out readBack, which is not looked at for them.
    const struct {
        std::uint32_t channel;
        Frame id;
        std::uint32_t value;
        Result result;
        std::uint32_t readBack;
    } cases[] = {
        {3, Frame::length, 24, Result::ok, 24},
        {3, Frame::crcPolynomial, 0x43, Result::ok, 0x43},
        {3, Frame::crcInverted, 0, Result::ok, 0},
        {3, Frame::contentCount, 65536, Result::ok, 65536},
        {3, Frame::enabled, 0, Result::ok, 1},
        {3, Frame::crcStartValue, 0x12345, Result::ok, 0x2345},
        {3, Frame::flag, 1, Result::ok, 1},
        {3, Frame::grayTop, 20, Result::ok, 20},
        {3, Frame::grayBottom, 2, Result::ok, 2},
        {3, Frame::unused, 5, Result::ok, 0},
        {8, Frame::length, 1, Result::invalidParameter},
        {0, Frame{biss_api::frameParamCount}, 0, Result::invalidParameter},
        {0, Frame::reserved, 0, Result::invalidParameter},
        {0, Frame::slaveId, 0, Result::invalidParameter},
        {0, Frame::crcInverted, 2, Result::invalidValue},
        {0, Frame::flag, 2, Result::invalidValue},
        {0, Frame::contentCount, 65537, Result::invalidValue},
    };
    // The cases share one connection, so what channel 3 was given is still there for the checks
    // after the loop.
    const Connection biss;
    for (const auto [channel, id, value, result, readBack] : cases) {
        SCOPED_TRACE(static_cast<std::uint32_t>(id));
        EXPECT_EQ(BISS_SetFrameParam(biss, channel, id, value), result);
        if (result == Result::ok) {
            EXPECT_EQ(biss.get(channel, id), readBack);
        }
    }

    // The channels below one that was set have an inverted CRC, those above it have none.
    EXPECT_EQ(biss.get(1, Frame::crcInverted), 1U);
    EXPECT_EQ(biss.get(5, Frame::crcInverted), 0U);
    // Channels with a length are counted, not positions: channel 3 alone gives 1, not 4.
    EXPECT_EQ(biss.get(Com::dataChannelCount), 1U);
    std::uint32_t value = 0;
    EXPECT_EQ(BISS_GetFrameParam(biss, 0, Frame::reserved, &value), Result::invalidParameter);
}

TEST(Labels, AreSetAndReadOneByOne) {
    const Connection biss;
    EXPECT_OK(BISS_SetSlaveLabel(biss, 2, "maker", "slave", "third"));
    // A null pointer leaves its label as it was, while an empty string would clear it.
    EXPECT_OK(BISS_SetSlaveLabel(biss, 2, nullptr, "renamed", nullptr));
    EXPECT_THAT(biss.labels(2), ElementsAre("maker", "renamed", "third"));
    EXPECT_THAT(biss.labels(5), ElementsAre("", "", ""));
    EXPECT_FAILURE(BISS_SetSlaveLabel(biss, 8, "", "", ""), Result::invalidParameter, "Invalid slave id");

    char second[16] = {};
    EXPECT_OK(BISS_SetScdContentLabels(biss, 1, 1, "angle", "degrees"));
    // A null buffer of size 0 skips that label and does not count as a cut text.
    EXPECT_OK(BISS_GetScdContentLabels(biss, 1, 1, nullptr, 0, second, sizeof second));
    EXPECT_STREQ(second, "degrees");
    // Setting index 1 has also created an empty content at index 0. Each entry shows the label
    // and, after the colon, the length.
    EXPECT_THAT(biss.contents(1), ElementsAre(":0", "angle:0"));
    // Both the channel and the index are out of range here, and the channel is reported.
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
    // A buffer needs room for the terminator: "maker" fits into 6 bytes, while 5 bytes hold "make"
    // and a terminator. With size 0 not even a terminator may be written.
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
        // The buffers for `slave` and `second` fit exactly, "" in 1 byte and "deg" in 4. They must
        // come out whole even when the text before them was cut.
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
    // An invalid slave id is refused before anything is written, even a terminator.
    EXPECT_EQ(untouched.text(), nothing);
}

// A value count of 0 becomes 2 to the power of the length: 12 bits give 4096. For 32 bits the
// result would not fit, so it stops at 0xFFFFFFFF. A length of 0 leaves the count at 0, and a
// given count such as 3600 is kept. The first word is a flag, so 7 reads back as 1.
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

// The BiSS B exponent is not set here, so its default of 2 must arrive as the divisor 8.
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

// The stored length includes the CRC, the master's does not. Polynomial 0x43 has degree 6, so 10
// bits leave 4 for data and the mask is 0x3F; 0x1864CFB has degree 24, so 40 bits leave 16 and the
// mask is cut to 0xFFFF. Channel 1 has no length but is handed over with 0, so that channel 2
// keeps its place. Channel 3 comes after the last length and is dropped.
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

    // The second round shows that the CRC bits are taken off a copy: if the stored 10 had become
    // 4, it would now be too short for the CRC.
    for (int repeat = 0; repeat < 2; ++repeat) {
        EXPECT_OK(BISS_WriteMasterParams(biss));
        EXPECT_THAT(master.channels,
                    ElementsAre(channel(4, 0x43, 0x3F), channel(0, 0x13, 0), channel(16, 0x1864CFB, 0xFFFF)));
    }

    // Five bits cannot hold a CRC of six, and a plain unsigned subtraction would wrap to a huge
    // length.
    biss.set(0, Frame::length, 5);
    EXPECT_FAILURE(BISS_WriteMasterParams(biss), Result::invalidValue, "< configured CRC length");
}

using AutoDetection = WithMockMaster;

// Detection replaces the channels that the user described: the polynomial 0x43 set here must not
// reach the master, which gets three channels of 64 bits without a CRC.
TEST_F(AutoDetection, CountsTheSlavesInALongFrameAtTheRegisterRate) {
    biss.set(0, Frame::crcPolynomial, 0x43);
    biss.set(Com::frameRate, 0);
    biss.set(Com::registerFrameRate, 159);
    const auto longChannel = testing::AllOf(testing::Field(&biss::DataChannel::length, 64),
                                            testing::Field(&biss::DataChannel::crcPolynomial, 0));

    const testing::InSequence inOrder;
    EXPECT_CALL(master, setRegisterCommunicationProtocol(MockMaster::RegisterProtocol::bissC));
    // The master is set up twice, first at the normal frame rate (code 0, 1 MHz) and then at the
    // register rate (code 159, 1000 Hz). The slaves are asked after the second.
    for (const double rate : {1e6, 1000.0}) {
        EXPECT_CALL(master, setFrameRate(rate));
        EXPECT_CALL(master, configureDataChannels);
    }
    EXPECT_CALL(master, initBissCommunication);
    // Slave 0 returns both bytes that were asked for. Slave 1 returns one, which ends the search:
    // a read from slave 2 would match no expectation and fail the test.
    EXPECT_CALL(master, readSlaveRegisters(0, 0x42, 2)).WillOnce(testing::Return(Bytes{1, 2}));
    EXPECT_CALL(master, readSlaveRegisters(1, 0x42, 2)).WillOnce(testing::Return(Bytes{1}));

    int slaveCount = 0;
    // The file is looked up after the slaves were read, so a wrong name does not keep the master
    // calls above from happening.
    EXPECT_EQ(BISS_AutoDetection(biss, "no such file", &slaveCount, 1), Result::fileNotFound);
    EXPECT_THAT(master.channels, ElementsAre(longChannel, longChannel, longChannel));
}

// The configuration file stores the parameters by these numbers, and results reach hosts by them.
TEST(Ids, KeepTheirNumbers) {
    // A generic lambda, because the three tables hold different enumeration types.
    const auto expectPinned = [](const auto& pairs) {
        for (const auto& [id, number] : pairs) EXPECT_EQ(static_cast<std::uint32_t>(id), number);
    };
    // The numbers have gaps at 18, 20, 25 and 26. Closing them would shift the codes that follow.
    const std::pair<Result, std::uint32_t> results[] = {
        {Result::ok, 0},
        {Result::invalidHandle, 1},
        {Result::interfaceDriverNotFound, 2},
        {Result::interfaceNotFound, 3},
        {Result::invalidInterface, 4},
        {Result::invalidParameter, 5},
        {Result::invalidAddress, 6},
        {Result::invalidValue, 7},
        {Result::usbError, 8},
        {Result::fileNotFound, 9},
        {Result::invalidFile, 10},
        {Result::verifyFailed, 11},
        {Result::masterCommFailed, 12},
        {Result::timeout, 13},
        {Result::regError, 14},
        {Result::commFailed, 15},
        {Result::invalidNumberOfBytes, 16},
        {Result::agsFailed, 17},
        {Result::usbDataLoss, 19},
        {Result::edsUndefined, 21},
        {Result::invalidEds, 22},
        {Result::invalidEdsCheckSum, 23},
        {Result::regCommFailed, 24},
        {Result::outOfMemory, 27},
    };
    expectPinned(results);
    // These run from 0 to 23 without a gap, so an enumerator inserted in between would renumber
    // those after it.
    const std::pair<Com, std::uint32_t> coms[] = {
        {Com::masterVersion, 0},    {Com::masterRevision, 1},     {Com::protocol, 2},
        {Com::userFlag, 3},         {Com::masterClock, 4},        {Com::bissBClockExponent, 5},
        {Com::frameRate, 6},        {Com::scdRegisterSlave, 7},   {Com::scdRegisterAddress, 8},
        {Com::scdRegisterWrite, 9}, {Com::scdRegisterData, 10},   {Com::holdCdmRegisterMode, 11},
        {Com::slaveTimeout, 12},    {Com::maxDataChannels, 13},   {Com::maxRegisterCount, 14},
        {Com::userValue15, 15},     {Com::registerFrameRate, 16}, {Com::edsStartBank, 17},
        {Com::userValue18, 18},     {Com::lineInterface, 19},     {Com::dataChannelCount, 20},
        {Com::userValue21, 21},     {Com::userValue22, 22},       {Com::holdCdmOnWrite, 23},
    };
    expectPinned(coms);
    const std::pair<Frame, std::uint32_t> frames[] = {
        {Frame::length, 0},   {Frame::crcPolynomial, 1}, {Frame::crcInverted, 2}, {Frame::contentCount, 3},
        {Frame::reserved, 4}, {Frame::slaveId, 5},       {Frame::enabled, 6},     {Frame::crcStartValue, 7},
        {Frame::flag, 8},     {Frame::grayTop, 9},       {Frame::grayBottom, 10}, {Frame::unused, 11},
    };
    expectPinned(frames);
}

}  // namespace
