#include "tests/support/tpz_host.h"

namespace {

int open() {
    int handle = -1;
    EXPECT_EQ(TPZ_Open(&handle), TPZ_OK);
    return handle;
}

TEST(Handles, AreHandedOutLikeAStackAndFromTheGapsWhenThatIsFull) {
    // Earlier tests of this process may have left the top of the stack anywhere.
    const int first = open();
    EXPECT_EQ(open(), first + 1);
    EXPECT_EQ(open(), first + 2);
    EXPECT_EQ(TPZ_Close(first + 1), TPZ_OK);
    EXPECT_EQ(open(), first + 3);
    EXPECT_EQ(TPZ_Close(first + 3), TPZ_OK);
    EXPECT_EQ(TPZ_Close(first + 2), TPZ_OK);
    EXPECT_EQ(open(), first + 2);

    int handle = 0;
    int opened = 2;
    while (TPZ_Open(&handle) == 0) ++opened;
    EXPECT_EQ(opened, 256);
    EXPECT_EQ(TPZ_Open(&handle), TPZ_INVALID_HANDLE);
    EXPECT_EQ(handle, 0);

    EXPECT_EQ(TPZ_Close(200), TPZ_OK);
    EXPECT_EQ(TPZ_Close(7), TPZ_OK);
    EXPECT_EQ(open(), 7);
    EXPECT_EQ(open(), 200);

    for (handle = 256; handle >= 1; --handle) EXPECT_EQ(TPZ_Close(handle), 0);
    for (const int closed : {0, -1, 1, 257}) EXPECT_EQ(TPZ_Close(closed), TPZ_INVALID_HANDLE);
    EXPECT_EQ(support::TpzHost{}, 1);
}

TEST(Handles, SomeArgumentsAreCheckedFirst) {
    unsigned word = 9;
    int value = 9;
    EXPECT_EQ(TPZ_SetInterface(0, 7, ""), TPZ_INVALID_INTERFACE);
    EXPECT_EQ(TPZ_SetParam(0, 41, 0, 0), TPZ_INVALID_INDEX);
    EXPECT_EQ(TPZ_SetParam(0, 0, 0, 3), TPZ_INVALID_INDEX);
    EXPECT_EQ(TPZ_GetParam(0, 41, &word), TPZ_INVALID_INDEX);
    EXPECT_EQ(TPZ_SetRegister(0, 0, 0, 3), TPZ_INVALID_INDEX);
    EXPECT_EQ(TPZ_GetRegister(0, 0, &value), TPZ_INVALID_HANDLE);
    EXPECT_EQ(value, 9);

    EXPECT_EQ(TPZ_GetConfig(0, 0, &value), TPZ_INVALID_HANDLE);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(TPZ_GetInterface(0, &word), TPZ_INVALID_HANDLE);
    EXPECT_EQ(word, 0U);
}

TEST(Handles, TheVersionComesMinorFirst) {
    std::array<int, 2> version{};
    EXPECT_EQ(TPZ_GetDLLVersion(version.data()), TPZ_OK);
    EXPECT_EQ(version, (std::array{6, 3}));
}

TEST(Handles, NullPointersAndImpossibleCountsAreRefused) {
    const support::TpzHost host;
    int one = 1;
    int negative = -1;
    int value = 0;
    int line = 0;
    for (const int result : {
             TPZ_Open(nullptr),
             TPZ_GetDLLVersion(nullptr),
             TPZ_GetConfig(host, 0, nullptr),
             TPZ_GetInterface(host, nullptr),
             TPZ_GetInterfaceInfo(host, 0, nullptr),
             TPZ_GetParam(host, 0, nullptr),
             TPZ_GetRegister(host, 0, nullptr),
             TPZ_GetCorrectedRegisters(host, nullptr),
             TPZ_WriteParams(host, 1, nullptr),
             TPZ_SwitchToBiss(host, &value, nullptr),
             TPZ_ReadSens(host, nullptr),
             TPZ_ReadSensCycles(host, nullptr, &value, nullptr, nullptr, nullptr, -1),
             TPZ_ReadSensCycles(host, nullptr, &value, nullptr, nullptr, nullptr, 1 << 29),
             TPZ_ReadRegister(host, 0, nullptr, &value),
             TPZ_ReadRegister(host, 0, &negative, &value),
             TPZ_WriteRegister(host, 0, &one, nullptr),
             TPZ_LoadRegister(host, "file", 0, &one, nullptr),
             TPZ_SaveRegister(host, "file", 0, &negative, &value),
         }) {
        EXPECT_EQ(result, TPZ_INVALID_VALUE) << "call " << line++;
    }
    EXPECT_EQ(TPZ_SetInterface(host, 5, nullptr), TPZ_COMM_FAILED);
    EXPECT_EQ(TPZ_SetInterface(host, 0, nullptr), TPZ_OK);
    EXPECT_EQ(TPZ_SaveMasterConfig(host, nullptr), TPZ_COMM_FAILED);
    EXPECT_EQ(TPZ_LoadParams(host, nullptr), TPZ_FILE_NOT_FOUND);
    EXPECT_EQ(TPZ_SaveParams(host, nullptr), TPZ_FILE_NOT_WRITTEN);
}

}  // namespace
