// Runs on the system's libusb, with no adapter attached.

#include <gmock/gmock.h>

#include "master/kv2/kv2u_usb_controller.h"
#include "tests/support/failure.h"
#include "transport/libusb/lib_usb_imp.h"

namespace {

using biss::master::controller::Kv2uUsbController;

TEST(RealLibUsb, HasEveryBoundFunction) {
    const auto binding = comm::usb::createLibUsbImp();
    // Goes through the binding's own list, so a function added there is covered too, and a failure
    // does not hide the ones after it.
    for (const auto name : comm::usb::LibUsbImp::functionNames) {
        EXPECT_NO_THROW(binding->resolve(name)) << name;
    }
}

TEST(RealLibUsb, ReportsItsVersionAndFindsNoAdapter) {
    EXPECT_THAT(Kv2uUsbController::libUsbVersion(), testing::MatchesRegex("libusb1\\.0\\.[0-9]+"));
    // Relies on no device with the vendor id 0xFFFF being connected.
    EXPECT_THAT([] { Kv2uUsbController(0xFFFF, Kv2uUsbController::kv2uProductId, ""); },
                failsWith<usb::exception::DeviceNotFound>("Device not found!"));
}

}  // namespace
