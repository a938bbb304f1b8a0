/*
 * Opens and closes handles, selects their interface and reports failures and versions. Opening and
 * removing work on the registry, the other calls on the connection found by its handle; both ways
 * turn exceptions into a result code and leave the outcome in the shared status. `BISS_GetVersion`
 * uses neither and leaves that status as it is.
 */
#include <new>

#include "connection/api/caller_buffers.h"
#include "connection/api/dispatcher.h"

using namespace rivo::BISS_Dll;
using biss_7lx::BissHandle;

namespace {

constexpr int interfaceVersion = 7;

void reportFailure(const rivo::RvException& failure, int* code, int* codeClass, char* message) {
    storeIfWanted(code, failure.result());
    storeIfWanted(codeClass, failure.group());
    copyTextIfWanted(failure.message(), message, biss_api::textBufferSize - 1);
}

}  // namespace

BISS_ErrorEnum BISS_Open(int* handle) {
    // The output is zeroed before creation, so a failed call leaves 0, which `create` never hands
    // out.
    return onRegistry([&](ConnectionRegistry& connections) {
        *required(handle) = 0;
        try {
            *handle = connections.create();
        } catch (const std::bad_alloc& failure) {
            throw rivo::OutOfMemory(std::string{"Not enough PC-memory to create handle. Caught:"} +
                                    failure.what());
        }
    });
}

BISS_ErrorEnum BISS_Close(int handle) {
    // The connection is removed even when deselecting its interface fails, and the first failure
    // is the one returned.
    const auto deselection = BISS_SetInterface(handle, biss_api::interface_id::none, "");
    const auto removal = onRegistry([&](ConnectionRegistry& connections) { connections.remove(handle); });
    return deselection != BISS_ErrorEnum::ok ? deselection : removal;
}

BISS_ErrorEnum BISS_GetLastError(int handle, int* code, int* codeClass, char* message) {
    const auto result = onConnection(handle, [&](const BISSConnection& connection) {
        reportFailure(connection.lastError(), code, codeClass, message);
    });
    // For a handle that isn't open there is no connection to ask, but the dispatcher has just put
    // the invalid-handle failure into the status.
    if (result == BISS_ErrorEnum::invalidHandle) reportFailure(status(), code, codeClass, message);
    return result;
}

BISS_ErrorEnum BISS_GetVersion(int* version) {
    if (!version) return BISS_ErrorEnum::commFailed;
    version[0] = version[1] = interfaceVersion;
    return BISS_ErrorEnum::ok;
}

BISS_ErrorEnum BISS_SetInterface(int handle, std::uint32_t id, const char* serial) {
    return onHandle(handle, [&](BissHandle& biss) {
        biss.SetInterface(id, required(serial));
        // A failure here reaches the caller after the interface has already been set.
        if (id != biss_api::interface_id::none) biss.readMasterVersion();
    });
}

BISS_ErrorEnum BISS_GetInterface(int handle, std::uint32_t* id) {
    return onHandle(handle, [&](BissHandle& biss) { *required(id) = biss.GetInterface(); });
}

BISS_ErrorEnum BISS_GetFailedExchanges(int handle, std::uint32_t* count) {
    return onHandle(handle, [&](const BissHandle& biss) { *required(count) = biss.failedExchanges(); });
}

BISS_ErrorEnum BISS_GetInterfaceInfo(int handle, std::uint32_t index, char* text) {
    return onHandle(handle, [&](BissHandle& biss) {
        const std::string info = biss.GetInterfaceInfo(index);
        copyTextIfWanted(info, required(text), biss_api::textBufferSize);
    });
}
