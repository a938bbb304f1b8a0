#include <gmock/gmock.h>

#include <filesystem>

#include "platform/drivers.h"
#include "tests/support/bench.h"
#include "tests/support/failure.h"
#include "transport/dynamic_library.h"
#include "transport/libusb/lib_usb.h"
#include "transport/libusb/library_search.h"

namespace {

using namespace comm::usb;
using support::Bench;
using testing::ElementsAre;

TEST(LibUsbSearch, TriesTheSystemSearchAndThenTheModulesDirectory) {
    const auto names = platform::libUsbFileNames();
    const std::string beside =
        std::filesystem::path(platform::modulePath()).parent_path().string() + platform::pathSeparator();
    EXPECT_THAT(libUsbCandidatePaths(),
                ElementsAre(names[0], names[1], beside + names[0], beside + names[1]));
}

TEST(LibUsbSearch, KeepsALongNonAsciiDirectoryWhole) {
    const std::string directory = std::string(300, 'd') + platform::pathSeparator() + "\xC5\x81\xC3\xB3";
    EXPECT_EQ(directoryOf(directory + platform::pathSeparator() + "module"), directory);
    EXPECT_EQ(directoryOf("module"), "module");
    EXPECT_EQ(directoryOf(""), "");
}

TEST(LibUsbBinding, NamesEveryCandidateWhenNoneLoads) {
    const std::vector<std::string> paths{"absent-a", "absent-b"};
    const auto notFound = failsWith<dynamic_library::LibraryFileNotFoundException>(
        "Unable to open dynamic library file: USB library not found (search paths: \"absent-a:absent-b\")");
    EXPECT_THAT([&] { LibUsbImp(paths, false); }, notFound);

    LibUsbImp deferred(paths, true);
    EXPECT_THAT([&] { deferred.getVersion(); }, notFound);
    EXPECT_THAT([&] { deferred.getVersion(); }, notFound);
}

TEST(LibUsbBinding, TakesTheFirstCandidateThatLoadsAndReportsItsMissingFunctions) {
    LibUsbImp binding({"absent", SAMPLE_LIBRARY, platform::libUsbFileNames()[0]}, false);
    for (int call = 0; call < 2; ++call) {
        EXPECT_THAT([&] { binding.setAutoDetachKernelDriver(nullptr, 1); },
                    failsWith<dynamic_library::UnableToLoadSymbolException>(
                        "Unable to load dynamic library symbol: libusb_set_auto_detach_kernel_driver"));
    }
}

TEST(LibUsbFacade, EachHasAContextOfItsOwnAndPassesErrorsOn) {
    Bench bench{sim::AdapterKind::kv3u};
    LibUsb libUsb;
    {
        const LibUsb other;
        EXPECT_EQ(bench.world().openCount(sim::Resource::usbContext), 2U);
    }
    libusb_device_handle* handle = libUsb.openDeviceWithVidPid(platform::usbVendorId, 0x3101);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(libUsb.getDeviceSpeed(libUsb.getDevice(handle)), LIBUSB_SPEED_HIGH);
    bench.adapter().unplug();
    EXPECT_EQ(libUsb.claimInterface(handle, 0), LIBUSB_ERROR_NO_DEVICE);
    libUsb.close(handle);
}

TEST(LibUsbFacade, FailsWithoutAContext) {
    Bench bench;
    bench.world().failCall("libusb_init", LIBUSB_ERROR_OTHER);
    EXPECT_THAT([] { LibUsb(); }, failsWith<std::runtime_error>("libusb_init error"));
    EXPECT_EQ(bench.world().driverCalls("libusb_exit"), 0U);
}

}  // namespace
