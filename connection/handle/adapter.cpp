/*
 * Opens the hardware for one kind of adapter and returns it as an `Adapter` that owns the whole
 * chain from device to master driver. Each open function fills in the limits and the frame rate
 * table, opens the device, and builds the master on top of it last. The chain is linked by raw
 * pointers into the `Adapter`, so its members have to outlive the master. Library exceptions are
 * turned into `rivo` classes on the way out.
 */
#include "connection/handle/adapter.h"

#include <chrono>
#include <stdexcept>

#include "connection/biss_api.h"
#include "connection/handle/failure_translation.h"
#include "master/kv1/kv1.h"
#include "master/kv1/mpsse_register_communication.h"
#include "master/kv2/kv2.h"
#include "master/kv2/kv2u_usb_controller.h"
#include "platform/drivers.h"
#include "platform/timing.h"
#include "protocol/rv_exception.h"
#include "transport/dynamic_library.h"
#include "transport/ftdi/mpsse_device.h"

namespace biss_7lx {
namespace {

using biss::master::FtdiMpsseKv1RegisterCommunication;
using biss::master::Kv1;
using biss::master::Kv2;
using biss::master::controller::Kv2uUsbController;
using dynamic_library::LibraryFileNotFoundException;
namespace interface_info = biss_api::interface_info;

constexpr std::uint32_t kv1DataChannels = 3;
constexpr std::uint32_t kv1RegisterCount = 8;
constexpr std::uint32_t kv2DataChannels = 8;
constexpr std::uint32_t kv2RegisterCount = 64;

/// Between opening the FTDI device and the first SPI instruction.
constexpr std::chrono::milliseconds kv1SettlingTime{100};

constexpr Translation ftdiOpenFailures[] = {
    translate<LibraryFileNotFoundException, rivo::InterfaceDriverNotFound>(),
    translate<usb::exception::OpenFail, rivo::InterfaceNotFound>(),
};

constexpr Translation usbOpenFailures[] = {
    translate<usb::exception::DeviceNotFound, rivo::InterfaceNotFound>(caughtText),
    translate<usb::exception::NoDeviceAccess, rivo::InterfaceNotFound>(caughtText),
    translate<LibraryFileNotFoundException, rivo::InterfaceNotFound>(caughtText),
};

void openUsbController(Adapter& adapter, const std::string& serial) {
    // Any id other than `kv2u` is opened with the product id of the KV3U, so the caller has to
    // rule out other ids.
    const bool isKv2u = adapter.interfaceId == biss_api::interface_id::kv2u;
    const auto productId = isKv2u ? Kv2uUsbController::kv2uProductId : Kv2uUsbController::kv3uProductId;
    try {
        adapter.usbController = std::make_unique<Kv2uUsbController>(platform::usbVendorId, productId, serial);
        adapter.interfaceInfo[interface_info::adapter] = adapter.usbController->serialNumber();
        adapter.interfaceInfo[interface_info::driverVersion] = Kv2uUsbController::libUsbVersion();
    } catch (const std::runtime_error& unusableLibUsb) {
        throw rivo::InterfaceNotFound(unusableLibUsb.what());
    }
}

}  // namespace

// Defined here because the header only declares the device classes, and `std::unique_ptr` needs
// the complete types to delete them.
Adapter::Adapter() = default;
Adapter::~Adapter() = default;

std::uint32_t Adapter::failedExchanges() const {
    // Only one of the two devices is ever opened by the functions below; with neither, the count
    // is 0.
    if (usbController) return usbController->failedExchanges();
    return mpsseDevice ? mpsseDevice->failedExchanges() : 0;
}

std::unique_ptr<Adapter> openKv1Adapter() {
    auto adapter = std::make_unique<Adapter>();
    adapter->interfaceId = biss_api::interface_id::kv1u;
    adapter->maxDataChannels = kv1DataChannels;
    adapter->maxRegisterCount = kv1RegisterCount;
    adapter->frameRateTable = &Kv1::frameRateTable;

    adapter->mpsseDevice = translating(ftdiOpenFailures, [] { return std::make_unique<usb::FtdiMPSSE>(); });
    platform::sleepFor(kv1SettlingTime);
    // A reference to the adapter's own member, so the adapter owns the link as soon as it is made.
    auto& link = adapter->mpsseRegisterCommunication;
    link = std::make_unique<FtdiMpsseKv1RegisterCommunication>(adapter->mpsseDevice.get());
    link->initialize();

    // Kept local until it is initialized. When a step throws, the locals go in reverse order:
    // first this master, then the adapter with the link that the master uses.
    auto master = std::make_unique<Kv1>(link.get());
    master->setDefaults();
    master->initialize();
    adapter->master = std::move(master);
    adapter->interfaceInfo[interface_info::driverVersion] = adapter->mpsseDevice->driverVersion();
    return adapter;
}

std::unique_ptr<Adapter> openKv2Adapter(std::uint32_t interfaceId, const std::string& serial) {
    auto adapter = std::make_unique<Adapter>();
    adapter->interfaceId = interfaceId;
    adapter->maxDataChannels = kv2DataChannels;
    adapter->maxRegisterCount = kv2RegisterCount;
    adapter->frameRateTable = &Kv2::frameRateTable;
    // Makes `ReadSCDFrames` check each step between frame counters, not just the distance between
    // the ends.
    adapter->numbersFrames = true;

    translating(usbOpenFailures, [&] {
        openUsbController(*adapter, serial);
        adapter->master = std::make_unique<Kv2>(adapter->usbController.get());
    });
    return adapter;
}

double masterClockOfCode(std::uint8_t code) {
    return Kv2::masterClockTable.toPhysical(code);
}

}  // namespace biss_7lx
