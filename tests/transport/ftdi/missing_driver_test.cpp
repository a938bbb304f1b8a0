/*
 * Opens the device on a machine where the D2XX library does not load: the constructor has to throw
 * with the file name, while the static version query answers "-" instead.
 */
#include "platform/drivers.h"
#include "tests/support/failure.h"
#include "transport/dynamic_library.h"
#include "transport/ftdi/mpsse_device.h"

TEST(WithoutDriver, TheDeviceNamesTheMissingLibraryAndHasNoVersion) {
    if (platform::SharedLibrary::load(platform::d2xxFileName())) GTEST_SKIP() << "The driver is installed.";

    EXPECT_THAT([] { usb::FtdiMPSSE{}; },
                failsWith<dynamic_library::LibraryFileNotFoundException>(
                    "Unable to open dynamic library file: " + platform::d2xxFileName()));
    EXPECT_EQ(usb::FtdiMPSSE::libraryVersion(), "-");
}
