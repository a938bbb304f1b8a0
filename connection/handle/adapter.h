#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "protocol/master.h"
#include "protocol/parameter_value_map.h"

namespace usb {
class FtdiMPSSE;
}

namespace biss::master {
class FtdiMpsseKv1RegisterCommunication;
namespace controller {
class Kv2uUsbController;
}
}  // namespace biss::master

namespace biss_7lx {

/// An open adapter: the master driver and the objects through which that reaches the hardware.
struct Adapter {
    Adapter();
    ~Adapter();

    std::uint32_t failedExchanges() const;

    std::uint32_t interfaceId = 0;
    /// By `biss_api::interface_info`.
    std::array<std::string, 2> interfaceInfo;
    std::uint32_t maxDataChannels = 0;
    std::uint32_t maxRegisterCount = 0;
    const chip::ParameterValueMap<>* frameRateTable = nullptr;
    /// The frames of a run carry the adapter's consecutive numbers; those of the KV1U carry none, all 0.
    bool numbersFrames = false;

    // Each refers to one above it, so they must be released from the bottom up. Those of the other kind of
    // adapter are null.
    std::unique_ptr<biss::master::controller::Kv2uUsbController> usbController;
    std::unique_ptr<usb::FtdiMPSSE> mpsseDevice;
    std::unique_ptr<biss::master::FtdiMpsseKv1RegisterCommunication> mpsseRegisterCommunication;
    std::unique_ptr<biss::Master> master;
};

// These two leave nothing open when they fail.
std::unique_ptr<Adapter> openKv1Adapter();
std::unique_ptr<Adapter> openKv2Adapter(std::uint32_t interfaceId, const std::string& serial);

/// In hertz; the codes are the same for all masters.
double masterClockOfCode(std::uint8_t code);

}  // namespace biss_7lx
