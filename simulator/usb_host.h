#pragma once

#include <libusb.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "simulator/plug.h"
#include "simulator/usb_adapter.h"

namespace sim {

/// The state of the libusb stand-in. It is kept here because the stand-in is unloaded between uses.
struct UsbHost {
    struct Handle {
        std::uintptr_t device = 0;
        Plug<UsbAdapter> plug;
        bool claimed = false;
    };

    /// A configuration descriptor with all that it points to.
    struct Configuration {
        libusb_config_descriptor descriptor{};
        std::vector<libusb_interface> interfaces;
        std::vector<libusb_interface_descriptor> settings;
        std::vector<std::vector<libusb_endpoint_descriptor>> endpoints;
    };

    struct Submission {
        libusb_transfer* transfer = nullptr;
        std::optional<std::chrono::steady_clock::time_point> deadline;
        bool cancelled = false;
    };

    std::optional<libusb_version> version;
    std::set<std::uintptr_t> contexts;
    std::map<std::uintptr_t, Plug<UsbAdapter>> devices;
    std::map<std::uintptr_t, Handle> handles;

    // Memory that the PC's side holds, by the address it was given. A moved vector keeps that address.
    std::map<const void*, std::vector<libusb_device*>> deviceLists;
    std::map<const void*, std::unique_ptr<Configuration>> configurations;
    std::map<const void*, Bytes> transfers;
    std::map<const void*, Bytes> deviceMemory;

    std::vector<Submission> pending;  ///< Oldest first.
    bool inCallback = false;
    bool interrupted = false;
    bool eventsLocked = false;
    bool eventWaitersLocked = false;
    /// Counts the events handled: each one sends all waiting threads back to their callers.
    std::uint64_t events = 0;
};

}  // namespace sim
