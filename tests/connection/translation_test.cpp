/*
 * Makes the mocked master throw one exception after another and checks which result each library
 * operation turns it into. makeMasterFail installs the failure as the default of the master's
 * methods, and the entries of operations then run into it through the library's own functions. The
 * main test compares the ten results with a table row; the others look at message texts, empty
 * replies and automatic detection.
 */
#include <functional>
#include <stdexcept>

#include "protocol/exceptions.h"
#include "tests/connection/with_mock_master.h"
#include "tests/support/temp_dir.h"

namespace {

namespace line = biss::exception;
using rivo::BISS_Dll::status;

/// The result of a failure that no operation translates; it shares its number with `commFailed`.
constexpr int passes = -1;

struct Row {
    const char* name;
    std::exception_ptr failure;
    /// Of programming the master, starting communication, one frame, a run, writing and reading a slave,
    /// identifying it, a command, writing and reading the master.
    std::array<int, 10> results;
};

// Builds the failure from a text, so it suits only exception classes that can be constructed from
// one; the row that throws a plain int is written out by hand.
template <typename Failure>
Row row(const char* name, std::array<int, 10> results) {
    return {name, std::make_exception_ptr(Failure("text")), results};
}

class Translation : public WithMockMaster {
protected:
    // A later ON_CALL takes precedence over an earlier one, so this can be called again for the
    // next failure without clearing the mock. The plain lambda returns nothing and fits only
    // methods without a result; the others need throwing with their return type. The exception
    // pointer is captured by value, as the actions outlive this call.
    void makeMasterFail(const std::exception_ptr& failure) {
        const auto fail = [failure] { std::rethrow_exception(failure); };
        ON_CALL(master, setProtocol).WillByDefault(fail);
        ON_CALL(master, initBissCommunication).WillByDefault(fail);
        ON_CALL(master, sendCommand).WillByDefault(fail);
        ON_CALL(master, writeMasterRegister).WillByDefault(fail);
        ON_CALL(master, readSingleCycleData).WillByDefault(throwing<biss::SingleCycleDataFrame>(failure));
        ON_CALL(master, readSingleCycleDataFrames)
            .WillByDefault(throwing<std::vector<biss::SingleCycleDataFrame>>(failure));
        ON_CALL(master, writeSlaveRegisters).WillByDefault(throwing<std::uint32_t>(failure));
        ON_CALL(master, readSlaveRegisters).WillByDefault(throwing<Bytes>(failure));
        ON_CALL(master, readMasterRegisters).WillByDefault(throwing<chip::RegisterValues>(failure));
    }

    template <typename Returned>
    static std::function<Returned()> throwing(const std::exception_ptr& failure) {
        // The explicit return type is needed: the body only throws, so the lambda would otherwise
        // be deduced to return void and not convert to the function type.
        return [failure]() -> Returned { std::rethrow_exception(failure); };
    }

    std::uint32_t count = 1;
    int value = 0;
    // Entry i is checked against results[i] of a row, so a change of order or number here must be
    // made in Row and in the whole table too. Calls that take a length set count to 1 first,
    // because the last operation stores a register value in the same variable.
    const std::array<std::function<Result()>, 10> operations{
        [this] { return BISS_WriteMasterParams(biss); },
        [this] { return BISS_InitBissComm(biss); },
        [this] { return Cycle{biss}.result; },
        [this] {
            return FrameRun{biss, 1}.result;
        },
        [this] { return BISS_WriteSlaveRegister(biss, 0, 0, 0, &(count = 1), &value); },
        [this] { return BISS_ReadSlaveRegister(biss, 0, 0, 0, &(count = 1), &value); },
        [this] {
            return rivo::BISS_Dll::onHandle(biss, [](auto& handle) { handle.ReadSlaveProfileId(0, 0); });
        },
        [this] { return BISS_SendCommand(biss, 0, 0); },
        [this] { return BISS_WriteMasterRegister(biss, 0, 0); },
        [this] { return BISS_ReadMasterRegister(biss, 0, &count); },
    };
};

// The same failure can give different results by operation. In the "register" row, writing and
// reading a slave give 24, while identifying it and sending a command give 15. Starting
// communication translates even the thrown int, to 15, where the other nine let it pass.
TEST_F(Translation, GivesEachFailureOfTheMasterItsResult) {
    constexpr int p = passes;
    const Row rows[] = {
        row<line::RegisterAccessFailed>("access", {8, 15, 13, 13, 14, 14, 15, 15, 12, 12}),
        row<line::RegisterCommunicationFailed>("register", {8, 15, 13, 13, 24, 24, 15, 15, 12, 12}),
        row<line::FrameRateFail>("frame rate", {8, 15, 17, 17, 17, 15, 17, 17, 12, 12}),
        row<line::CommunicationFailed>("line", {8, 15, 13, 13, 15, 15, 15, 15, 12, 12}),
        row<line::Timeout>("master time-out", {8, 13, 15, 15, 15, 15, 15, 15, 8, 8}),
        row<line::ProtocolNotSupported>("protocol", {7, 15, 15, 15, 15, 15, 15, 15, 8, 8}),
        row<line::NotSupported>("not supported", {8, 15, 15, 15, 15, 15, 15, 15, 8, 8}),
        row<usb::exception::CommunicationFailed>("usb", {8, 8, 8, 8, 8, 8, 8, 8, 8, 8}),
        row<usb::exception::Timeout>("usb time-out", {8, 15, 15, 15, 15, 15, 15, 15, 8, 8}),
        row<std::invalid_argument>("argument", {p, 15, p, p, p, p, p, 5, p, p}),
        row<std::out_of_range>("range", {p, 15, p, p, p, p, p, p, p, 12}),
        {"no known class", std::make_exception_ptr(1), {p, 15, p, p, p, p, p, p, p, p}},
    };
    biss.set(0, Frame::length, 8);
    for (const auto& [name, failure, expected] : rows) {
        makeMasterFail(failure);
        std::array<int, 10> results{};
        for (std::size_t i = 0; i < operations.size(); ++i) {
            const int result = static_cast<int>(operations[i]());
            // The number alone cannot tell an untranslated failure from a translated one, so the
            // status message decides, and it is read before the next operation runs.
            results[i] = status().message() == "Unhandled exception." ? passes : result;
        }
        EXPECT_EQ(results, expected) << name;
    }
}

TEST_F(Translation, SaysWhatTheMasterCannotDo) {
    const std::pair<std::exception_ptr, const char*> cases[] = {
        {std::make_exception_ptr(line::ProtocolNotSupported()), "Protocol not supported"},
        {std::make_exception_ptr(line::UnsupportedDataChannelLength()), "Unsupported data channel length"},
        {std::make_exception_ptr(line::UnsupportedCountOfDataChannels()),
         "Unsupported number of data channels"},
    };
    // The result is the same for the three failures, so only the message tells the caller which
    // setting the master rejected.
    for (const auto& [failure, detail] : cases) {
        makeMasterFail(failure);
        EXPECT_FAILURE(BISS_WriteMasterParams(biss), Result::invalidValue, detail);
    }
}

TEST_F(Translation, ReportsEmptyReplies) {
    // No exception is set up here: the operations themselves must treat a reply without data as an
    // error. The last check calls the object directly, so the exception arrives as such and not as
    // a result.
    EXPECT_FAILURE(BISS_ReadMasterRegister(biss, 0xEA, &count), Result::masterCommFailed,
                   "Invalid Responsee.");
    EXPECT_EQ(BISS_ReadSlaveRegister(biss, 0, 0, 0, &count, &value), Result::regCommFailed);
    EXPECT_THROW(biss.object().ReadSlaveDeviceId(0, 0), rivo::CommFailed);
}

TEST_F(Translation, MakesAFailureDuringDetectionACommunicationFailure) {
    // The exception's own text must survive the translation, hence the check for "late" in the
    // message.
    ON_CALL(master, readSlaveRegisters).WillByDefault(testing::Throw(usb::exception::Timeout("late")));
    EXPECT_FAILURE(BISS_AutoDetection(biss, nullptr, &value, 0), Result::commFailed, "late");
}

TEST_F(Translation, DoesNotBlameTheManufacturerFileForALostAdapter) {
    const support::TempDir folder;
    const std::string path = folder.write("makers.xml", "<BiSS-Identifier><Manufacturer/></BiSS-Identifier>");
    // The read at 0x42 answers with zeros and the one at 0x7E throws, so the USB error must come
    // through as the result although a manufacturer file was given.
    ON_CALL(master, readSlaveRegisters(0, 0x42, 2)).WillByDefault(testing::Return(Bytes{0, 0}));
    ON_CALL(master, readSlaveRegisters(0, 0x7E, 2))
        .WillByDefault(testing::Throw(usb::exception::CommunicationFailed()));
    EXPECT_EQ(BISS_AutoDetection(biss, path.c_str(), &value, 0), Result::usbError);
}

}  // namespace
