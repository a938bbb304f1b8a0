#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "connection/api/registry.h"
#include "connection/biss_api.h"
#include "protocol/rv_exception.h"

namespace rivo {

/// The outcome of the latest call of the interface.
class EventStatus : public RvException {
public:
    EventStatus() : RvException(NoException{}) {}

    void reset() { RvException::operator=(NoException{}); }
    void set(const RvException& failure) { RvException::operator=(failure); }

    /// Takes the code alone, which needs no memory.
    void setCodeOf(const RvException& failure) { *this = EventStatus{failure.code()}; }

    BISS_ErrorEnum resultCode() const { return static_cast<BISS_ErrorEnum>(result()); }

private:
    explicit EventStatus(std::uint32_t code) : RvException(code, {}, {}) {}
};

/// The work of one call on a connection.
template <typename Connection>
class Event {
public:
    virtual ~Event() = default;
    virtual void execute(const std::shared_ptr<Connection>& connection) = 0;
};

/// An event that runs a callable.
template <typename Connection>
class BissInterfaceEvent final : public Event<Connection> {
public:
    using Action = std::function<void(std::shared_ptr<Connection>)>;

    explicit BissInterfaceEvent(Action action) : action_(std::move(action)) {}

    void execute(const std::shared_ptr<Connection>& connection) override { action_(connection); }

private:
    Action action_;
};

}  // namespace rivo

namespace rivo::BISS_Dll {

/// Both exist from the loading of the library to its unloading.
ConnectionRegistry& registry();
EventStatus& status();

/// Runs the event on the connection of a handle, and leaves the outcome in the status.
void executeEvent(int handle, Event<BISSConnection>& event) noexcept;

/// To be called in a catch block: puts the failure into the status, and into the connection if there is one.
void recordCurrentFailure(BISSConnection* connection) noexcept;

/// Dispatches `action(BISSConnection&)`.
template <typename Action>
BISS_ErrorEnum onConnection(int handle, Action action) {
    // A single reference fits into the event without an allocation, which could fail outside the dispatcher.
    BissInterfaceEvent<BISSConnection> event{[&action](const auto& connection) { action(*connection); }};
    executeEvent(handle, event);
    return status().resultCode();
}

/// Dispatches `action(BissHandle&)`.
template <typename Action>
BISS_ErrorEnum onHandle(int handle, Action action) {
    return onConnection(handle, [&](BISSConnection& connection) { action(connection.handle()); });
}

/// Runs `action(ConnectionRegistry&)`, which belongs to no connection.
template <typename Action>
BISS_ErrorEnum onRegistry(Action action) {
    try {
        status().reset();
        action(registry());
    } catch (...) {
        recordCurrentFailure(nullptr);
    }
    return status().resultCode();
}

}  // namespace rivo::BISS_Dll
