/*
 * Checks how each interface type fails when its driver library or adapter is absent, through the
 * library's own check and, for D2XX, through the device class. The tests skip themselves on a
 * machine where the driver or a real adapter could be present.
 */
#include <gtest/gtest.h>

#include "src/BISS/legacy_biss_handle.h"
#include "tests/src/haldrik_library.h"

// This program runs without the simulator's drivers on its search path.
namespace legacy {
namespace {

using Haldrik = support::HaldrikLibrary;

TEST(MissingDrivers, PortDriver) {
    if (platform::SharedLibrary::load(platform::portDriverFileName())) {
        GTEST_SKIP() << "A port driver is installed.";
    }
    for (const std::uint32_t type : {1, 2, 3}) EXPECT_EQ(Haldrik{}.check(type), Haldrik::failure(2));
}

TEST(MissingDrivers, D2xx) {
    if (platform::SharedLibrary::load(platform::d2xxFileName())) GTEST_SKIP() << "D2XX is installed.";
    for (const std::uint32_t type : {4, 7}) EXPECT_EQ(Haldrik{}.check(type), Haldrik::failure(2));

    LegacyFtdiDevice device;
    EXPECT_EQ(static_cast<int>(device.openByDescription("KV1U A")), 20);
    EXPECT_FALSE(device.isOpen());
}

TEST(MissingDrivers, NoLibUsbOrNoAdapter) {
    // With any other vendor number a real adapter could answer, and the expected failure would not
    // occur.
    if (platform::usbVendorId != 0xFFFF) GTEST_SKIP() << "A real adapter may be plugged in.";
    for (const std::uint32_t type : {5, 6}) EXPECT_EQ(Haldrik{}.check(type), Haldrik::failure(3));
}

}  // namespace
}  // namespace legacy
