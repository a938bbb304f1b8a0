/*
 * Keeps the simulated PC: its adapters, the host state of the two driver libraries, and the
 * counters, faults and wire log that tests steer and read. A driver function builds a DriverCall,
 * which takes the lock, lets enter count and log the call, and learns from failure whether to
 * carry on or hand back a planned result. The lock is recursive, so a driver call may use the
 * public operations while it holds it. The private steps and reportMisuse take no lock and rely on
 * the one of their caller.
 */
#include "simulator/world.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "simulator/ftdi_host.h"
#include "simulator/port_adapter.h"
#include "simulator/tpz_sensor.h"
#include "simulator/usb_host.h"

namespace sim {
namespace {

// Further reports are dropped until takeMisuse or reset empties the list, so a fault in a loop
// cannot fill the memory.
constexpr std::size_t maxMisuseReports = 100;
constexpr std::uint64_t defaultStepPerFrame = 7;

// leftOpen goes through this table, so a resource without a row here would never be listed, even
// if openCount knows it.
constexpr std::pair<Resource, const char*> resourceNames[] = {
    {Resource::usbContext, "libusb context"},
    {Resource::usbDeviceList, "libusb device list"},
    {Resource::usbDescriptor, "libusb configuration descriptor"},
    {Resource::usbHandle, "libusb device handle"},
    {Resource::usbInterface, "claimed USB interface"},
    {Resource::usbTransfer, "libusb transfer"},
    {Resource::usbPendingTransfer, "pending libusb transfer"},
    {Resource::usbDeviceMemory, "libusb device memory"},
    {Resource::ftdiHandle, "D2XX handle"},
};

// The mutex and the world are never destroyed: a library may close its adapter while the process ends.
std::recursive_mutex& worldMutex() {
    static auto* const mutex = std::make_unique<std::recursive_mutex>().release();
    return *mutex;
}

std::unique_ptr<Adapter> makeAdapter(AdapterKind kind) {
    switch (kind) {
        case AdapterKind::kv1u: return std::make_unique<FtdiAdapter>();
        case AdapterKind::kv2u:
        case AdapterKind::kv3u: return std::make_unique<UsbAdapter>(kind);
        default: return std::make_unique<PortAdapter>(kind);
    }
}

std::unique_ptr<World> makeDefaultWorld() {
    auto world = std::make_unique<World>();
    // The port adapters share one port, where each answers to its own protocol only.
    for (const auto kind : {AdapterKind::kv1u, AdapterKind::kv2u, AdapterKind::kv3u, AdapterKind::portA,
                            AdapterKind::portB, AdapterKind::portSerial}) {
        auto& sensor = world->plug(kind).line().add<TpzSensor>();
        sensor.stepPerFrame = defaultStepPerFrame;
    }
    return world;
}

}  // namespace

World& world() {
    // The constructor takes the world's lock during this initialisation. A thread that already
    // held the lock here could wait forever for another one that is building the world.
    static World* const instance = makeDefaultWorld().release();
    return *instance;
}

World::World() {
    reset();
}

// Defined here because the header only declares UsbHost and FtdiHost, and unique_ptr needs the
// complete types to delete them.
World::~World() = default;

// Destroys the adapters, so references from plug end here. lastHandle_ is left alone on purpose: a
// handle from before the reset must not equal a new one.
void World::reset() {
    const WorldLock lock;
    usb_ = std::make_unique<UsbHost>();
    ftdi_ = std::make_unique<FtdiHost>();
    adapters_.clear();
    functions_.clear();
    driverCalls_ = 0;
    callsUntilUnplug_ = 0;
    recording_ = false;
    wire_ = {};
    misuse_.clear();
    driverTime.reset();
    libUsbVersion = {1, 0, 21};
    ftdiDriverVersion = 0x021224;
    ftdiLibraryVersion = 0x030214;
}

Adapter& World::plug(AdapterKind kind) {
    const WorldLock lock;
    // The adapter lives on the heap, so the reference stays good while the vector grows.
    return *adapters_.emplace_back(makeAdapter(kind));
}

std::size_t World::driverCalls() const {
    const WorldLock lock;
    return driverCalls_;
}

std::size_t World::driverCalls(std::string_view function) const {
    const WorldLock lock;
    const auto found = functions_.find(function);
    return found == functions_.end() ? 0 : found->second.calls;
}

void World::unplugAtCall(std::size_t n) {
    const WorldLock lock;
    callsUntilUnplug_ = n;
}

// Replaces an earlier order for the same function but keeps its counts. With times 1 and skip 2,
// the next two calls work, the third fails and the fourth works again; times 0 cancels the order.
void World::failCall(std::string_view function, int result, std::size_t times, std::size_t skip) {
    const WorldLock lock;
    Function& failing = this->function(function);
    failing.failure = result;
    failing.failuresLeft = times;
    failing.goodCallsLeft = skip;
}

std::size_t World::failuresGiven(std::string_view function) const {
    const WorldLock lock;
    const auto found = functions_.find(function);
    return found == functions_.end() ? 0 : found->second.failed;
}

void World::record() {
    const WorldLock lock;
    recording_ = true;
    wire_ = {};
}

std::size_t World::openCount(Resource resource) const {
    const WorldLock lock;
    switch (resource) {
        case Resource::usbContext: return usb_->contexts.size();
        case Resource::usbDeviceList: return usb_->deviceLists.size();
        case Resource::usbDescriptor: return usb_->configurations.size();
        case Resource::usbHandle: return usb_->handles.size();
        case Resource::usbInterface:
            // A claim is a flag on its handle, so a handle adds at most one.
            return std::ranges::count_if(usb_->handles,
                                         [](const auto& entry) { return entry.second.claimed; });
        case Resource::usbTransfer: return usb_->transfers.size();
        case Resource::usbPendingTransfer: return usb_->pending.size();
        case Resource::usbDeviceMemory: return usb_->deviceMemory.size();
        case Resource::ftdiHandle: return ftdi_->handles.size();
    }
    return 0;
}

std::vector<std::string> World::leftOpen() const {
    std::vector<std::string> lines;
    for (const auto& [resource, name] : resourceNames) {
        if (const auto count = openCount(resource)) lines.push_back(std::to_string(count) + " x " + name);
    }
    return lines;
}

std::vector<std::string> World::takeMisuse() {
    const WorldLock lock;
    return std::exchange(misuse_, {});
}

void World::reportMisuse(std::string what) {
    if (misuse_.size() < maxMisuseReports) misuse_.push_back(std::move(what));
}

// Makes the entry on first use. References into the map survive later insertions, and a string is
// built only for a new name.
World::Function& World::function(std::string_view name) {
    const auto found = functions_.find(name);
    return found != functions_.end() ? found->second : functions_[std::string(name)];
}

// An empty result means that the call goes ahead; a value is to be returned without doing the
// work. Failing calls are counted and logged too.
std::optional<int> World::enter(std::string_view name) {
    ++driverCalls_;
    if (recording_) wire_.calls.emplace_back(name);
    // The first test keeps 0 as "never" instead of letting it wrap. From 3, the third call reaches
    // 0 and itself already meets unplugged adapters.
    if (callsUntilUnplug_ > 0 && --callsUntilUnplug_ == 0) {
        for (const auto& adapter : adapters_) adapter->unplug();
    }

    Function& called = function(name);
    ++called.calls;
    if (called.failuresLeft == 0) return {};
    if (called.goodCallsLeft > 0) {
        --called.goodCallsLeft;
        return {};
    }
    --called.failuresLeft;
    ++called.failed;
    return called.failure;
}

WorldLock::WorldLock() {
    worldMutex().lock();
}

WorldLock::~WorldLock() {
    worldMutex().unlock();
}

// Gives up one level of the recursive mutex. Under two nested locks the other threads would still
// be kept out.
WorldUnlock::WorldUnlock() {
    worldMutex().unlock();
}

WorldUnlock::~WorldUnlock() {
    worldMutex().lock();
}

// The members are initialised in the order of their declaration, so the lock is held before enter
// runs. The name is kept as a view and has to outlive the call.
DriverCall::DriverCall(std::string_view function) : function_(function), failure_(world_.enter(function)) {
    if (world_.driverTime) start_ = std::chrono::steady_clock::now();
}

DriverCall::~DriverCall() {
    // The lock is a member and is released after this body, so the sum is still guarded.
    if (world_.driverTime) *world_.driverTime += std::chrono::steady_clock::now() - start_;
}

void DriverCall::reportMisuse(std::string_view what) const {
    world_.reportMisuse(std::string(function_).append(": ").append(what));
}

void DriverCall::pause() const {
    // The world may change during the sleep, so whatever the caller looked up before has to be
    // looked up again.
    const WorldUnlock unlock;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::size_t DriverCall::thread() const {
    return std::hash<std::thread::id>{}(std::this_thread::get_id());
}

}  // namespace sim
