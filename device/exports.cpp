// The exported functions: each checks its arguments and its handle, then makes one call on the chip object.

#include "device/hex_file.h"
#include "device/tpz_handle_table.h"
#include "device/version.h"
#include "include/TPZ7LX_interface.h"

namespace {

/// From here on the 32-bit words of a run no longer fit a 32-bit address space.
constexpr int cycleLimit = 1 << 29;

constinit TpzHandleTable handles;

/// Only running out of memory throws at this level, and no exception may reach the host.
template <typename Work>
int guarded(Work work) noexcept {
    try {
        return work();
    } catch (...) {
        return TPZ_COMM_FAILED;
    }
}

template <typename Operation>
int withChip(int handle, bool argumentsValid, Operation operation) {
    if (!handles.inUse(handle)) return TPZ_INVALID_HANDLE;
    if (!argumentsValid) return TPZ_INVALID_VALUE;
    return guarded([&] { return operation(handles.chip(handle)); });
}

template <typename Operation>
int withChip(int handle, Operation operation) {
    return withChip(handle, true, operation);
}

bool isArray(const int* count, const int* values) {
    return count != nullptr && (*count == 0 || (*count > 0 && values != nullptr));
}

}  // namespace

int TPZ_GetDLLVersion(int* version) {
    if (version == nullptr) return TPZ_INVALID_VALUE;
    version[0] = tpz::versionMinor;
    version[1] = tpz::versionMajor;
    return TPZ_OK;
}

int TPZ_Open(int* handle) {
    if (handle == nullptr) return TPZ_INVALID_VALUE;
    return guarded([&] { return handles.open(handle); });
}

int TPZ_Close(int handle) {
    return guarded([&] { return handles.close(handle); });
}

int TPZ_SetConfig(int handle, int index, int value) {
    return withChip(handle, [&](TpzChip& chip) { return chip.setConfig(index, value); });
}

int TPZ_GetConfig(int handle, int index, int* value) {
    if (value != nullptr) *value = 0;
    return withChip(handle, value != nullptr, [&](TpzChip& chip) { return chip.getConfig(index, value); });
}

int TPZ_SetInterface(int handle, unsigned type, const char* device) {
    if (type > TPZ_INTERFACE_KV3U) return TPZ_INVALID_INTERFACE;
    return withChip(handle, [&](TpzChip& chip) { return chip.setInterface(type, device); });
}

int TPZ_GetInterface(int handle, unsigned* type) {
    if (type != nullptr) *type = TPZ_INTERFACE_NONE;
    return withChip(handle, type != nullptr, [&](TpzChip& chip) { return chip.getInterface(type); });
}

int TPZ_GetInterfaceInfo(int handle, int index, char* text) {
    return withChip(handle, text != nullptr,
                    [&](TpzChip& chip) { return chip.getInterfaceInfo(index, text); });
}

int TPZ_Initialize(int handle) {
    return withChip(handle, [](TpzChip& chip) { return chip.initialize(); });
}

int TPZ_SaveMasterConfig(int handle, const char* file) {
    return withChip(handle, [&](TpzChip& chip) { return chip.saveMasterConfig(file); });
}

int TPZ_ReadSens(int handle, int* values) {
    return withChip(handle, values != nullptr, [&](TpzChip& chip) {
        return chip.readSens(values + TPZ_SENS_EXTENSION, values + TPZ_SENS_POSITION,
                             values + TPZ_SENS_STATUS, values + TPZ_SENS_WARNING, 1, nullptr);
    });
}

int TPZ_ReadSensCycles(int handle, int* extension, int* position, int* status, int* warning, int* index,
                       int count) {
    return withChip(handle, count >= 0 && count < cycleLimit, [&](TpzChip& chip) {
        return chip.readSens(extension, position, status, warning, count, index);
    });
}

int TPZ_ReadParams(int handle) {
    return withChip(handle, [](TpzChip& chip) { return chip.readParams(); });
}

int TPZ_WriteParams(int handle, int verify, int* results) {
    return withChip(handle, verify == 0 || results != nullptr,
                    [&](TpzChip& chip) { return chip.writeParams(verify != 0, results); });
}

int TPZ_SetParam(int handle, unsigned id, unsigned value, unsigned mode) {
    if (id >= TPZ_PARAM_COUNT || mode > TPZ_MODE_VERIFY) return TPZ_INVALID_INDEX;
    return withChip(handle, [&](TpzChip& chip) { return chip.setParam(id, value, mode); });
}

int TPZ_GetParam(int handle, unsigned id, unsigned* value) {
    if (id >= TPZ_PARAM_COUNT) return TPZ_INVALID_INDEX;
    return withChip(handle, value != nullptr, [&](TpzChip& chip) { return chip.getParam(id, value); });
}

int TPZ_SetRegister(int handle, int address, unsigned value, unsigned mode) {
    if (mode > TPZ_MODE_VERIFY) return TPZ_INVALID_INDEX;
    return withChip(handle, [&](TpzChip& chip) {
        return chip.setRegister(address, static_cast<std::uint8_t>(value), mode);
    });
}

int TPZ_GetRegister(int handle, int address, int* value) {
    return withChip(handle, value != nullptr,
                    [&](TpzChip& chip) { return chip.getRegister(address, value); });
}

int TPZ_GetCorrectedRegisters(int handle, int* flags) {
    return withChip(handle, flags != nullptr,
                    [&](TpzChip& chip) { return chip.getCorrectedRegisters(flags); });
}

int TPZ_WriteEeprom(int handle) {
    return withChip(handle, [](TpzChip& chip) { return chip.writeEeprom(); });
}

int TPZ_SwitchToBiss(int handle, int* wasSsi, int* wasBissC) {
    return withChip(handle, wasSsi != nullptr && wasBissC != nullptr,
                    [&](TpzChip& chip) { return chip.switchToBiss(wasSsi, wasBissC); });
}

int TPZ_WriteRegister(int handle, int address, int* count, const int* values) {
    return withChip(handle, isArray(count, values), [&](TpzChip& chip) {
        return chip.writeChipRegisters(static_cast<std::uint8_t>(address), count, values);
    });
}

int TPZ_ReadRegister(int handle, int address, int* count, int* values) {
    return withChip(handle, isArray(count, values), [&](TpzChip& chip) {
        return chip.readChipRegisters(static_cast<std::uint8_t>(address), count, values);
    });
}

int TPZ_SaveParams(int handle, const char* file) {
    return withChip(handle, [&](TpzChip& chip) { return chip.saveParams(file); });
}

int TPZ_LoadParams(int handle, const char* file) {
    return withChip(handle, [&](TpzChip& chip) { return chip.loadParams(file); });
}

int TPZ_SaveRegister(int handle, const char* file, int start, int* count, const int* values) {
    return withChip(handle, isArray(count, values),
                    [&](TpzChip&) { return tpz::writeHex(file, start, count, values, false); });
}

int TPZ_LoadRegister(int handle, const char* file, int start, int* count, int* values) {
    return withChip(handle, isArray(count, values),
                    [&](TpzChip&) { return tpz::readHex(file, start, count, values, false); });
}
