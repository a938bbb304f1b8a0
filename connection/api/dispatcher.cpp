/*
 * Runs events on open connections and turns whatever they throw into the one status that all calls
 * share, and into the failure list of the connection if there is one.
 */
#include "connection/api/dispatcher.h"

#include <new>
#include <string>

namespace rivo::BISS_Dll {
namespace {

// Connections that are still open at unloading release their adapters with the registry.
ConnectionRegistry theRegistry;
EventStatus theStatus;
// Built at loading, so that reporting a lack of memory needs none.
const OutOfMemory noMemoryForTheTexts;

RvException currentFailure() {
    // Rethrows the exception being handled, so this works only while a catch block is active.
    try {
        throw;
    } catch (const RvException& failure) {
        return failure;
    } catch (const std::exception& failure) {
        return UnhandledException(std::string{"Unhandled runtime error: "} + failure.what());
    } catch (...) {
        return UnhandledException("Unhandled runtime error");
    }
}

}  // namespace

ConnectionRegistry& registry() {
    return theRegistry;
}

EventStatus& status() {
    return theStatus;
}

void executeEvent(int handle, Event<BISSConnection>& event) noexcept {
    // This shared pointer keeps the connection alive until the event is done.
    const auto connection = theRegistry.find(handle);
    try {
        if (!connection) {
            throw InvalidHandle("Can't use handle value " +
                                std::to_string(static_cast<std::uint32_t>(handle)) + '.');
        }
        theStatus.reset();
        event.execute(connection);
    } catch (...) {
        recordCurrentFailure(connection.get());
    }
}

void recordCurrentFailure(BISSConnection* connection) noexcept {
    try {
        theStatus.set(currentFailure());
        if (connection) connection->pushError(theStatus);
    } catch (const std::bad_alloc&) {
        // Also reached when only `pushError` ran out of memory; the code then replaces the failure
        // already set.
        theStatus.setCodeOf(noMemoryForTheTexts);
    }
}

}  // namespace rivo::BISS_Dll
