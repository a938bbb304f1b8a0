// This program runs without the simulated drivers.

#include "platform/drivers.h"
#include "platform/shared_library.h"
#include "tests/connection/connection.h"

namespace {

using namespace biss_api::interface_id;

TEST(MissingDriver, OfTheKv1uIsToldFromAMissingAdapter) {
    // With the driver installed the result would depend on the adapters plugged in, so the test is
    // skipped.
    if (platform::SharedLibrary::load(platform::d2xxFileName())) GTEST_SKIP() << "The driver is installed.";
    const Connection biss;
    EXPECT_FAILURE(BISS_SetInterface(biss, kv1u, ""), Result::interfaceDriverNotFound, "");
}

TEST(MissingDriver, OfAUsbAdapterCountsAsAMissingAdapter) {
    // One name that loads is enough to skip.
    for (const auto& name : platform::libUsbFileNames()) {
        if (platform::SharedLibrary::load(name)) GTEST_SKIP() << "The driver is installed.";
    }
    const Connection biss;
    EXPECT_EQ(BISS_SetInterface(biss, kv2u, ""), Result::interfaceNotFound);
    // The result code is that of an adapter that is not plugged in; the text is what points to
    // libusb.
    EXPECT_THAT(lastDetail(), testing::HasSubstr("libusb"));
}

}  // namespace
