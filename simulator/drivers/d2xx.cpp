// The stand-in for the D2XX library.

#include <algorithm>
#include <chrono>
#include <string>

#include "simulator/drivers/calling_convention.h"
#include "simulator/ftdi_host.h"
#include "simulator/world.h"

namespace {

using sim::DriverCall;
using sim::FtdiAdapter;
using Handle = sim::FtdiHost::Handle;
using Status = std::uint32_t;

// Callers only tell 0 from the rest, so the failures are simply numbered.
constexpr Status ok = 0;
constexpr Status invalidHandle = 1;
constexpr Status deviceNotFound = 2;
constexpr Status deviceInUse = 3;
constexpr Status deviceGone = 4;

// The only way of opening that FT_OpenEx supports.
constexpr std::uint32_t openByDescription = 2;
constexpr std::uint32_t purgeReceive = 1;
// Both sizes include the terminating zero and match the buffers that D2XX asks its callers to
// provide.
constexpr std::size_t serialNumberSize = 16;
constexpr std::size_t descriptionSize = 64;
constexpr std::uint32_t endlessQueueSize = 4096;
/// Stands for the time-out 0, which means none.
constexpr std::uint32_t longestWaitMs = 10'000;

// The open handles, shared by all calls. The pointer that a caller holds is only the key of an
// entry and is never dereferenced.
auto& handles() {
    return sim::world().ftdi().handles;
}

Handle* findHandle(const DriverCall& call, void* handle) {
    const auto found = handles().find(reinterpret_cast<std::uintptr_t>(handle));
    if (found != handles().end()) return &found->second;
    // A null handle is merely refused, while one that was never opened or is already closed counts
    // as a mistake of the caller.
    if (handle != nullptr) call.reportMisuse("the handle is closed");
    return nullptr;
}

/// A call that needs an open handle whose adapter is still there.
template <typename Action>
Status withHandle(const char* function, void* handle, Action action) {
    // The lookup comes before the check for a failure, so the use of a closed handle is reported
    // even when the call is to fail anyway. The action runs only with an open handle and a plugged
    // adapter, and can use both without further checks.
    const DriverCall call{function};
    Handle* open = findHandle(call, handle);
    if (call.failure()) return *call.failure();
    if (open == nullptr) return invalidHandle;
    return open->plug.alive() ? action(call, *open) : deviceGone;
}

/// The same for a call that cannot fail once it has reached the adapter.
template <typename Action>
Status withAdapter(const char* function, void* handle, Action action) {
    return withHandle(function, handle, [&](const DriverCall& call, Handle& open) {
        // Every call that comes through here makes its thread the writer, not just FT_Write.
        // awaitBytes() relies on this: a later FT_Read on the same thread does not wait. FT_Read
        // itself goes through withHandle() and leaves the writer as it is.
        open.writer = call.thread();
        action(open.plug.adapter());
        return ok;
    });
}

/// The same for the settings of the serial port, which mean nothing to the MPSSE engine.
Status withoutEffect(const char* function, void* handle) {
    // The handle and the plug are still checked, so these calls fail on a closed handle or an
    // unplugged adapter like the others.
    return withAdapter(function, handle, [](FtdiAdapter&) {});
}

std::uint32_t queueSize(const FtdiAdapter& adapter) {
    // Endless data has no count of its own, so a fixed number stands for it.
    return adapter.endless.empty() ? static_cast<std::uint32_t>(adapter.waitingBytes()) : endlessQueueSize;
}

/// Only a thread that reads beside the writing one can gain anything by waiting.
Status awaitBytes(const DriverCall& call, void* handle, const Handle& open, std::uint32_t count) {
    // Gives ok also when the time runs out with too few bytes. As in D2XX, a time-out is no error,
    // and the caller learns of it from the number of bytes read.
    const FtdiAdapter& adapter = open.plug.adapter();
    if (!adapter.endless.empty()) return ok;
    if (open.writer == call.thread()) {
        // Without a time-out, the real call would block for good here. With 3 bytes waiting and 5
        // asked for, the misuse is reported and the call goes on at once instead of hanging.
        if (adapter.readTimeoutMs == 0 && adapter.waitingBytes() < count) {
            call.reportMisuse("would never return");
        }
        return ok;
    }

    const std::chrono::milliseconds timeout{adapter.readTimeoutMs != 0 ? adapter.readTimeoutMs
                                                                       : longestWaitMs};
    // The steady clock keeps the wait right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (adapter.waitingBytes() < count && std::chrono::steady_clock::now() < deadline) {
        call.pause();
        // Another thread may have closed the handle during the pause, which erases the entry that
        // open refers to. The lookup therefore has to come before open is touched again, and the
        // plug is checked only after it.
        if (findHandle(call, handle) == nullptr) return invalidHandle;
        if (!open.plug.alive()) return deviceGone;
    }
    return ok;
}

void copyText(const std::string& text, char* buffer, std::size_t size) {
    // Copies at most size - 1 characters and puts the zero right behind them. A serial number of
    // 20 characters in a buffer of 16 is cut to 15, with the zero at index 15. A null buffer means
    // that the caller does not want the text.
    if (buffer != nullptr) buffer[text.copy(buffer, size - 1)] = '\0';
}

}  // namespace

SIM_DRIVER_FUNCTION(Status) FT_OpenEx(const char* description, std::uint32_t flags, void** handle) {
    const DriverCall call{__func__};
    if (call.failure()) return *call.failure();
    if (flags != openByDescription) return deviceNotFound;

    for (auto* adapter : sim::world().plugged<FtdiAdapter>()) {
        // The first adapter with this description decides. If it is in use, the call fails without
        // looking for another one of the same description.
        if (adapter->description != description) continue;
        const sim::Plug plug{*adapter};
        if (std::ranges::any_of(handles(), [&](const auto& open) { return open.second.plug == plug; })) {
            return deviceInUse;
        }
        // Bytes left over from an earlier handle must not show up in the first read of the new
        // one.
        adapter->discardWaiting();
        const std::uintptr_t id = sim::world().newHandle();
        // The opening thread is the writer until a call from another thread takes over that part.
        handles().emplace(id, Handle{plug, call.thread()});
        *handle = reinterpret_cast<void*>(id);  // NOLINT(performance-no-int-to-ptr)
        return ok;
    }
    return deviceNotFound;
}

SIM_DRIVER_FUNCTION(Status) FT_Close(void* handle) {
    const DriverCall call{__func__};
    // Does not go through withHandle(), because a handle can also be closed after its adapter has
    // been unplugged.
    if (findHandle(call, handle) == nullptr) return invalidHandle;
    // A caller can do nothing about a failed close, so the handle goes in any case.
    handles().erase(reinterpret_cast<std::uintptr_t>(handle));
    return call.failure().value_or(ok);
}

SIM_DRIVER_FUNCTION(Status) FT_Read(void* handle, void* buffer, std::uint32_t count, std::uint32_t* read) {
    *read = 0;
    // The count was set to 0 beforehand, so it is right on every path that fails.
    return withHandle(__func__, handle, [&](const DriverCall& call, Handle& open) -> Status {
        FtdiAdapter& adapter = open.plug.adapter();
        // An error that the adapter has in store comes before any waiting, so it shows at once
        // even if no bytes would arrive.
        if (const int error = adapter.takeReadError(); error != 0) return error;
        // If this gives anything but ok, the handle or the adapter may be gone, so neither is used
        // any more.
        if (const Status status = awaitBytes(call, handle, open, count); status != ok) return status;
        *read = static_cast<std::uint32_t>(adapter.read({static_cast<std::uint8_t*>(buffer), count}));
        return ok;
    });
}

SIM_DRIVER_FUNCTION(Status)
FT_Write(void* handle, const void* bytes, std::uint32_t count, std::uint32_t* written) {
    *written = 0;
    return withHandle(__func__, handle, [&](const DriverCall& call, Handle& open) -> Status {
        open.writer = call.thread();
        // The count is passed on together with the error, so a write that fails half-way still
        // tells how much was taken.
        const auto transfer = open.plug.adapter().write({static_cast<const std::uint8_t*>(bytes), count});
        *written = static_cast<std::uint32_t>(transfer.size);
        return transfer.error;
    });
}

SIM_DRIVER_FUNCTION(Status) FT_Purge(void* handle, std::uint32_t mask) {
    return withAdapter(__func__, handle, [&](FtdiAdapter& adapter) {
        // Only the bit for the receiving side has an effect. A mask of 3 contains it and discards
        // the waiting bytes, while a mask of 2 succeeds and changes nothing.
        if ((mask & purgeReceive) != 0) adapter.discardWaiting();
    });
}

SIM_DRIVER_FUNCTION(Status) FT_SetTimeouts(void* handle, std::uint32_t readMs, std::uint32_t writeMs) {
    return withAdapter(__func__, handle, [&](FtdiAdapter& adapter) {
        // A read time-out of 0 means none; awaitBytes() handles that case.
        adapter.readTimeoutMs = readMs;
        adapter.writeTimeoutMs = writeMs;
    });
}

SIM_DRIVER_FUNCTION(Status) FT_GetQueueStatus(void* handle, std::uint32_t* waiting) {
    return withAdapter(__func__, handle, [&](FtdiAdapter& adapter) { *waiting = queueSize(adapter); });
}

SIM_DRIVER_FUNCTION(Status)
FT_GetStatus(void* handle, std::uint32_t* waiting, std::uint32_t* unsent, std::uint32_t* events) {
    // Nothing is ever reported as unsent, since FT_Write hands its bytes to the adapter before it
    // returns.
    return withAdapter(__func__, handle, [&](FtdiAdapter& adapter) {
        *waiting = queueSize(adapter);
        *unsent = 0;
        *events = 0;
    });
}

SIM_DRIVER_FUNCTION(Status) FT_SetLatencyTimer(void* handle, std::uint8_t latencyMs) {
    return withAdapter(__func__, handle, [&](FtdiAdapter& adapter) { adapter.latencyMs = latencyMs; });
}

SIM_DRIVER_FUNCTION(Status) FT_SetBitMode(void* handle, std::uint8_t /*mask*/, std::uint8_t mode) {
    // The mask of pin directions is ignored; only the mode reaches the adapter.
    return withAdapter(__func__, handle, [&](FtdiAdapter& adapter) { adapter.setBitMode(mode); });
}

SIM_DRIVER_FUNCTION(Status) FT_GetBitMode(void* handle, std::uint8_t* levels) {
    // Despite its name, the D2XX call gives the present levels of the pins and not the mode.
    return withAdapter(__func__, handle,
                       [&](FtdiAdapter& adapter) { *levels = static_cast<std::uint8_t>(adapter.levels()); });
}

SIM_DRIVER_FUNCTION(Status)
FT_GetDeviceInfo(void* handle, std::uint32_t* type, std::uint32_t* id, char* serialNumber, char* description,
                 void* /*reserved*/) {
    return withAdapter(__func__, handle, [&](FtdiAdapter& adapter) {
        // Each output is optional, so a caller can pass null for what it does not need. The type
        // and the id are 0 for every adapter.
        if (type != nullptr) *type = 0;
        if (id != nullptr) *id = 0;
        copyText(adapter.serialNumber, serialNumber, serialNumberSize);
        copyText(adapter.description, description, descriptionSize);
    });
}

SIM_DRIVER_FUNCTION(Status) FT_GetDriverVersion(void* handle, std::uint32_t* version) {
    // The driver version needs an open handle and a plugged adapter, unlike the library version
    // below.
    return withAdapter(__func__, handle, [&](FtdiAdapter&) { *version = sim::world().ftdiDriverVersion; });
}

SIM_DRIVER_FUNCTION(Status) FT_GetLibraryVersion(std::uint32_t* version) {
    const DriverCall call{__func__};
    if (call.failure()) return *call.failure();
    *version = sim::world().ftdiLibraryVersion;
    return ok;
}

SIM_DRIVER_FUNCTION(Status) FT_ResetDevice(void* handle) {
    // Only the waiting bytes go; the time-outs and the latency set before stay as they are.
    return withAdapter(__func__, handle, [](FtdiAdapter& adapter) { adapter.discardWaiting(); });
}

SIM_DRIVER_FUNCTION(Status) FT_GetModemStatus(void* handle, std::uint32_t* status) {
    return withAdapter(__func__, handle, [&](FtdiAdapter&) { *status = 0; });
}

SIM_DRIVER_FUNCTION(Status) FT_SetUSBParameters(void* handle, std::uint32_t, std::uint32_t) {
    // The transfer sizes are accepted with any value and not stored.
    return withoutEffect(__func__, handle);
}

SIM_DRIVER_FUNCTION(Status) FT_SetBaudRate(void* handle, std::uint32_t) {
    return withoutEffect(__func__, handle);
}

SIM_DRIVER_FUNCTION(Status)
FT_SetDataCharacteristics(void* handle, std::uint8_t, std::uint8_t, std::uint8_t) {
    return withoutEffect(__func__, handle);
}

SIM_DRIVER_FUNCTION(Status) FT_SetFlowControl(void* handle, std::uint16_t, std::uint8_t, std::uint8_t) {
    return withoutEffect(__func__, handle);
}

SIM_DRIVER_FUNCTION(Status)
FT_SetChars(void* handle, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) {
    return withoutEffect(__func__, handle);
}

SIM_DRIVER_FUNCTION(Status) FT_SetRts(void* handle) {
    return withoutEffect(__func__, handle);
}

SIM_DRIVER_FUNCTION(Status) FT_ClrRts(void* handle) {
    return withoutEffect(__func__, handle);
}
