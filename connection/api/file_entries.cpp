/*
 * Saves and loads master configurations, register images and handle configurations as files. Each
 * entry checks the caller's path and leaves the format to the file helpers; the two register
 * entries need an open handle but use nothing of it.
 */
#include "connection/api/caller_buffers.h"
#include "connection/api/dispatcher.h"
#include "connection/files/configuration_file.h"
#include "connection/files/master_dump.h"
#include "connection/files/register_image_file.h"
#include "connection/files/whole_file.h"

using namespace rivo::BISS_Dll;
using biss_7lx::BissHandle;

BISS_ErrorEnum BISS_SaveMasterConfig(int handle, const char* path) {
    return onHandle(handle, [&](BissHandle& biss) {
        const std::string fileName = required(path);
        // The dump is complete before `writeFile` starts, so a failure while building it leaves an
        // existing file alone.
        biss_lib::writeFile(fileName, masterConfigurationDump(biss));
    });
}

BISS_ErrorEnum BISS_SaveRegister(int handle, const char* path, std::uint32_t start, std::uint32_t count,
                                 const int* values) {
    return onHandle(handle, [&](BissHandle&) {
        // Only the low byte of each integer is saved: 0x1FF becomes 0xFF.
        biss_lib::writeFile(required(path), registerImageToHex(start, lowBytes(values, count)));
    });
}

BISS_ErrorEnum BISS_LoadRegister(int handle, const char* path, std::uint32_t start, std::uint32_t length,
                                 int* buffer) {
    return onHandle(handle, [&](BissHandle&) {
        // The buffer is checked only after the file has been read.
        const std::string text = biss_lib::readFile(required(path));
        registerImageFromHex(text, start, callerArray(buffer, length));
    });
}

BISS_ErrorEnum BISS_SaveDLLConfig(int handle, const char* path) {
    return onHandle(handle, [&](BissHandle& biss) { writeConfigurationFile(biss, required(path)); });
}

BISS_ErrorEnum BISS_LoadDLLConfig(int handle, const char* path) {
    return onHandle(handle, [&](BissHandle& biss) { readConfigurationFile(biss, required(path)); });
}
