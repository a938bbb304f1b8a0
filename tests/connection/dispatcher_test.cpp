/*
 * Tests the layer between the exported BISS_ functions and the connection objects behind their
 * handles. The cases follow a call through it: the handle is looked up, null pointers and a
 * missing interface are refused, and an exception becomes a Result whose details BISS_GetLastError
 * hands out later. Failures are kept per connection, so several tests hold two connections and
 * check that one does not disturb the other. The CRC functions are checked here too, as they need
 * a connection but no interface.
 */
#include <functional>
#include <stdexcept>
#include <tuple>

#include "tests/connection/connection.h"

namespace {

using rivo::BISS_Dll::onHandle;

// Returns the result of the query itself next to the three outputs. They start as -1, -1 and "?",
// so an output that was not written shows up in a comparison.
std::tuple<Result, int, int, std::string> lastError(int handle) {
    int code = -1;
    int codeClass = -1;
    char message[biss_api::textBufferSize] = "?";
    const Result result = BISS_GetLastError(handle, &code, &codeClass, message);
    return {result, code, codeClass, message};
}

TEST(Registry, NeverGivesOutAHandleThatIsOpen) {
    // Opened by hand rather than as a Connection, because the test closes this handle itself while
    // the second one stays open.
    int first = 0;
    ASSERT_OK(BISS_Open(&first));
    const Connection second;
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    second.set(Com::userValue15, 77);

    EXPECT_OK(BISS_Close(first));
    EXPECT_FAILURE(BISS_Close(first), Result::invalidHandle, "Can't delete handle.");
    // The new handle may be any number but that of the open connection. The user value shows that
    // the state stays apart too: 77 survives in the second, and the third starts with 0.
    const Connection third;
    EXPECT_NE(third, second);
    EXPECT_EQ(second.get(Com::userValue15), 77U);
    EXPECT_EQ(third.get(Com::userValue15), 0U);
}

TEST(Dispatcher, RefusesAnUnknownHandleWithoutWritingOutputs) {
    std::uint32_t value = 5;
    // The message prints the handle as an unsigned 32-bit number, so -1 appears as 4294967295.
    EXPECT_FAILURE(BISS_GetInterface(-1, &value), Result::invalidHandle,
                   "Can't use handle value 4294967295.");
    EXPECT_EQ(value, 5U);
    // Unlike the getter above, this query fills its outputs even for a bad handle, so the caller
    // still gets a text for the failure.
    EXPECT_EQ(lastError(0),
              std::tuple(Result::invalidHandle, 1, 3, "Use the handle returned by the Open function."));
}

TEST(Dispatcher, TurnsEveryFailureIntoAResult) {
    const Connection biss;
    // The library's own exception keeps its result and text, a standard exception becomes
    // commFailed with its text behind a prefix, and a thrown int has no text to add.
    EXPECT_FAILURE(onHandle(biss, [](auto&) { throw rivo::Timeout("late"); }), Result::timeout, "late");
    EXPECT_FAILURE(onHandle(biss, [](auto&) { throw std::out_of_range("far"); }), Result::commFailed,
                   "Unhandled runtime error: far");
    EXPECT_FAILURE(onHandle(biss, [](auto&) { throw 1; }), Result::commFailed, "Unhandled runtime error");
    // The first value is ok because the query succeeded; the failure it reports is in the code,
    // the class and the text.
    EXPECT_EQ(lastError(biss), std::tuple(Result::ok, 15, 5, "Unhandled exception."));
}

TEST(Dispatcher, KeepsTheNewestFailureOfEachConnectionInABoundedList) {
    const Connection biss;
    const Connection other;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(BISS_InitBissComm(biss), Result::invalidInterface);
    // The parameters are numbered from 0 to 23, so 24 is the first number that is refused.
    EXPECT_EQ(BISS_SetComParam(biss, Com{24}, 0), Result::invalidParameter);
    biss.set(Com::protocol, 1);

    // The successful set in between does not clear the failure, and the last one wins over the
    // hundred before it.
    EXPECT_EQ(lastError(biss), std::tuple(Result::ok, 5, 3, "Parameter not specified."));
    EXPECT_EQ(lastError(other), std::tuple(Result::ok, 0, 0, "OK"));
    EXPECT_LT(rivo::BISS_Dll::registry().find(biss)->failures().size(), 100U);
}

TEST(Entries, NeedAnInterfaceToReachTheMaster) {
    const Connection biss;
    std::uint32_t count = 1;
    int value = 0;
    // The pointers for counts and values are valid, so that the missing interface is the reason
    // for refusal. The extra parentheses keep the commas of the braced list from splitting the
    // macro's arguments.
    EXPECT_THAT(
        (std::array{BISS_WriteMasterParams(biss), Cycle{biss}.result, FrameRun{biss, 1}.result,
                    BISS_WriteSlaveRegister(biss, 0, 0, 0, &count, &value),
                    BISS_ReadSlaveRegister(biss, 0, 0, 0, &count, &value), BISS_SendCommand(biss, 0, 0),
                    BISS_WriteMasterRegister(biss, 0, 0), BISS_GetMasterRegister(biss, 0, &count),
                    BISS_AutoDetection(biss, nullptr, &value, 0), BISS_ReadEdsParams(biss, 0),
                    BISS_SaveMasterConfig(biss, "unwritten"), BISS_SetFtdiFreq(biss, 0, 0)}),
        testing::Each(Result::invalidInterface));
}

TEST(Entries, RefuseNullPointers) {
    const Connection biss;
    std::uint32_t one = 1;
    // No interface is set here either, yet calls such as BISS_ReadSlaveRegister give commFailed:
    // the null check comes before the interface check.
    EXPECT_THAT((std::array{BISS_Open(nullptr),
                            BISS_GetVersion(nullptr),
                            BISS_SetInterface(biss, 0, nullptr),
                            BISS_GetInterface(biss, nullptr),
                            BISS_GetInterfaceInfo(biss, 0, nullptr),
                            BISS_GetComParam(biss, Com::protocol, nullptr),
                            BISS_GetFrameParam(biss, 0, Frame::length, nullptr),
                            BISS_AutoDetection(biss, "", nullptr, 0),
                            BISS_ReadSCD(biss, &one, &one, nullptr, 0, nullptr),
                            BISS_SetScdContentParams(biss, 0, 0, nullptr),
                            BISS_GetScdContentParams(biss, 0, 0, nullptr),
                            BISS_WriteSlaveRegister(biss, 0, 0, 0, nullptr, nullptr),
                            BISS_WriteSlaveRegister(biss, 0, 0, 0, &one, nullptr),
                            BISS_CalculateCRC(biss, 3, nullptr, 1, &one),
                            BISS_CalculateCRC(biss, 3, &one, 1, nullptr),
                            BISS_ReadSlaveRegister(biss, 0, 0, 0, &one, nullptr),
                            BISS_GetEdsParam(biss, 0, nullptr),
                            BISS_GetEdsRegister(biss, 0, nullptr),
                            BISS_SaveMasterConfig(biss, nullptr),
                            BISS_SaveRegister(biss, nullptr, 0, 0, nullptr),
                            BISS_LoadRegister(biss, nullptr, 0, 0, nullptr),
                            BISS_SaveDLLConfig(biss, nullptr),
                            BISS_LoadDLLConfig(biss, nullptr)}),
                testing::Each(Result::commFailed));
    EXPECT_OK(BISS_GetLastError(biss, nullptr, nullptr, nullptr));
}

TEST(Entries, ReportTheVersionOfTheInterface) {
    int version[2] = {};
    EXPECT_OK(BISS_GetVersion(version));
    EXPECT_THAT(version, testing::ElementsAre(7, 7));
}

TEST(CrcEntries, GiveThePublishedCheckValues) {
    const Words digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The polynomial includes its top bit, so 0x43 stands for 6 CRC bits. One data word supplies
    // one byte, which is why 0x100 counts as 0. A start value of 0x3F and a zero byte run through
    // 3D, 39, 31, 21, 01, 02, 04 to 08, while empty data give 0 whatever the start value.
    // Polynomial 3 yields the parity: 7 has three set bits, hence 1.
    const struct {
        std::uint32_t polynomial, start;
        Words data;
        std::uint32_t crc;
    } cases[] = {
        {0x11021, 0, digits, 0x31C3},       // CRC-16/XMODEM
        {0x11021, 0xFFFF, digits, 0x29B1},  // CRC-16/IBM-3740
        {0x1864CFB, 0, digits, 0xE703},     // The low half of CRC-24/LTE-A, 0xCDE703.
        {0x43, 0, {0x01}, 3},
        {0x43, 0, {0x100}, 0},
        {0x43, 0x3F, {0}, 8},
        {0x43, 0x3F, {}, 0},
        {3, 0, {7}, 1},
    };
    const Connection biss;
    for (const auto& [polynomial, start, data, crc] : cases) {
        const auto count = static_cast<std::uint32_t>(data.size());
        EXPECT_EQ(biss.output(BISS_CalculateCRC_Ex, polynomial, start, data.data(), count), crc);
    }
    EXPECT_EQ(biss.output(BISS_CalculateCRC, 0x11021U, digits.data(), 9U), 0x31C3U);

    std::uint32_t crc = 0;
    // The polynomial 1 has only its top bit and leaves no CRC bits.
    EXPECT_FAILURE(BISS_CalculateCRC(biss, 1, digits.data(), 9, &crc), Result::invalidParameter,
                   "CRC length <= 0");
}

}  // namespace
