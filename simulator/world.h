#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/adapter.h"

namespace sim {

struct FtdiHost;
struct UsbHost;

/// What a driver hands out and wants back.
enum class Resource {
    usbContext,
    usbDeviceList,
    usbDescriptor,
    usbHandle,
    usbInterface,
    usbTransfer,
    usbPendingTransfer,
    usbDeviceMemory,
    ftdiHandle,
};

struct PortWrite {
    std::uint32_t port = 0;
    std::uint8_t value = 0;

    bool operator==(const PortWrite&) const = default;
};

/// What has passed between the PC and all adapters, oldest first.
struct Wire {
    std::vector<std::string> calls;  ///< The names of the driver functions called.
    std::vector<Bytes> writes;       ///< One per OUT transfer or FT_Write.
    std::vector<Bytes> reads;        ///< One per IN transfer or FT_Read that brought bytes.
    std::vector<Bytes> spiFrames;    ///< What a KV1 master received under each chip select.
    std::vector<PortWrite> portWrites;
};

/// The PC's sockets and drivers, which all three stand-in libraries share.
/// Public fields steer it: set them between driver calls. The operations may be called at any time.
class World {
public:
    World();
    ~World();

    /// Removes all adapters and forgets all handles, counts and faults.
    void reset();
    /// Plugs in a new adapter without sensors. Drivers list adapters in this order.
    Adapter& plug(AdapterKind kind);
    /// All adapters, the unplugged ones too.
    const std::vector<std::unique_ptr<Adapter>>& adapters() const { return adapters_; }

    /// The adapters of one class that are plugged in.
    template <typename AdapterType>
    std::vector<AdapterType*> plugged() const {
        std::vector<AdapterType*> found;
        for (const auto& adapter : adapters_) {
            auto* typed = dynamic_cast<AdapterType*>(adapter.get());
            if (typed != nullptr && typed->plugged()) found.push_back(typed);
        }
        return found;
    }

    /// Calls into the stand-in libraries since `reset`: all of them, or those of one function.
    std::size_t driverCalls() const;
    std::size_t driverCalls(std::string_view function) const;
    /// Unplugs every adapter just before the nth driver call from now; 1 is the next one, 0 is never.
    void unplugAtCall(std::size_t n);
    /// After `skip` more good calls, a driver function does nothing and gives `result`, `times` times.
    /// A function that returns a pointer gives null.
    void failCall(std::string_view function, int result, std::size_t times = unlimited, std::size_t skip = 0);
    /// How often a driver function has failed as `failCall` told it to, since `reset`.
    std::size_t failuresGiven(std::string_view function) const;

    /// Empties the wire log and keeps it from now on. Until then nothing is kept.
    void record();
    const Wire& wire() const { return wire_; }

    std::size_t openCount(Resource resource) const;
    /// One line for each kind of resource that has not been given back.
    std::vector<std::string> leftOpen() const;
    /// The faults of the PC's side since the last call: double close, use after close, unknown opcode...
    std::vector<std::string> takeMisuse();

    /// While this has a value, the time spent in driver calls is added to it.
    std::optional<std::chrono::nanoseconds> driverTime;

    std::array<std::uint16_t, 3> libUsbVersion{};  ///< 1.0.21 after `reset`.
    std::uint32_t ftdiDriverVersion = 0;           ///< 0x021224 after `reset`.
    std::uint32_t ftdiLibraryVersion = 0;          ///< 0x030214 after `reset`.

    // For the models and the stand-ins, which hold a `DriverCall`.
    /// Null while nothing is recorded.
    Wire* log() { return recording_ ? &wire_ : nullptr; }
    void reportMisuse(std::string what);
    /// A value for an opaque handle that is never given twice, so that a stale one is always recognised.
    std::uintptr_t newHandle() { return ++lastHandle_; }
    UsbHost& usb() { return *usb_; }
    FtdiHost& ftdi() { return *ftdi_; }

private:
    friend class DriverCall;

    struct Function {
        std::size_t calls = 0;
        std::size_t failed = 0;
        int failure = 0;
        std::size_t failuresLeft = 0;
        std::size_t goodCallsLeft = 0;
    };

    Function& function(std::string_view name);
    std::optional<int> enter(std::string_view name);

    std::vector<std::unique_ptr<Adapter>> adapters_;
    std::unique_ptr<UsbHost> usb_;
    std::unique_ptr<FtdiHost> ftdi_;
    std::map<std::string, Function, std::less<>> functions_;
    std::size_t driverCalls_ = 0;
    std::size_t callsUntilUnplug_ = 0;
    std::uintptr_t lastHandle_ = 0;
    bool recording_ = false;
    Wire wire_;
    std::vector<std::string> misuse_;
};

/// The one world of the process.
/// Until it is reset it has one adapter of each kind, each with a moving TPZ sensor.
World& world();

/// Keeps all other threads out of the simulator; a thread may hold several.
class WorldLock {
public:
    WorldLock();
    WorldLock(const WorldLock&) = delete;
    WorldLock& operator=(const WorldLock&) = delete;
    ~WorldLock();
};

/// Lets the other threads in for as long as it lives, from inside one `WorldLock`.
class WorldUnlock {
public:
    WorldUnlock();
    WorldUnlock(const WorldUnlock&) = delete;
    WorldUnlock& operator=(const WorldUnlock&) = delete;
    ~WorldUnlock();
};

/// One call into a stand-in library: locks the world, is counted, and may have been told to fail.
class DriverCall {
public:
    explicit DriverCall(std::string_view function);
    ~DriverCall();

    const std::optional<int>& failure() const { return failure_; }
    void reportMisuse(std::string_view what) const;
    /// Gives the other threads a millisecond.
    void pause() const;
    /// Tells the calling thread from the others.
    std::size_t thread() const;

private:
    World& world_ = world();  // Building the world takes the lock, so it comes first.
    WorldLock lock_;
    std::string_view function_;
    std::optional<int> failure_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace sim
