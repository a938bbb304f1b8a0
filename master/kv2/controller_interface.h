#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "master/kv2/kv2.h"
#include "master/kv2/package.h"
#include "protocol/register_map.h"

namespace biss::master {

/// The link through which the KV2 driver reaches its master's registers.
class Kv2::ControllerInterface {
public:
    using FrameRun = controller::kv2u_usb_controller::FrameRun;

    // Both return the libusb result of the last read of the flush.
    virtual int resetAdapter() = 0;
    virtual int flushAdapterInput() = 0;

    // Every reply also holds the master's status register.
    virtual chip::RegisterMap writeRegisters(const chip::RegisterMap& registers) = 0;
    virtual chip::RegisterMap readRegisters(const std::vector<std::uint8_t>& addresses) = 0;

    /// The registers after each of `count` automatic frames, which come every `period` seconds.
    virtual FrameRun readPackagesFromAdapter(const std::vector<std::uint8_t>& addresses, std::uint32_t count,
                                             double period, std::uint32_t extraMs) = 0;

    /// 0 for RS422, 1 for TTL; it reaches the adapter with the next request.
    virtual void setLineMode(std::uint8_t mode) = 0;
    virtual std::uint8_t lineMode() const = 0;

    virtual std::string serialNumber() const = 0;

    /// Closes the adapter and opens it again.
    virtual void reconnect() = 0;

    virtual ~ControllerInterface() = default;
};

}  // namespace biss::master
