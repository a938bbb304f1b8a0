#include <pthread.h>
#include <windows.h>

#include "platform/drivers.h"
#include "platform/shared_library.h"
#include "platform/thread_priority.h"
#include "platform/timing.h"

namespace platform {
namespace {

/// The longest path that Windows can name, in UTF-16 units.
constexpr DWORD longestPath = 32768;

std::wstring toWide(const std::string& utf8) {
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string toUtf8(const std::wstring& wide) {
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

}  // namespace

SharedLibrary SharedLibrary::load(const std::string& path) {
    SharedLibrary library;
    if (!path.empty()) library.handle_.reset(LoadLibraryW(toWide(path).c_str()));
    return library;
}

void* SharedLibrary::symbol(const char* name) const {
    if (!handle_) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_.get()), name));
}

void SharedLibrary::Unload::operator()(void* handle) const {
    FreeLibrary(static_cast<HMODULE>(handle));
}

std::string modulePath() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&modulePath), &module)) {
        return {};
    }
    std::wstring path(longestPath, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), longestPath));
    return toUtf8(path);
}

char pathSeparator() {
    return '\\';
}

std::vector<std::string> libUsbFileNames() {
    return {"libusb-1.0.21.dll", "libusb-1.0.dll"};
}

std::string d2xxFileName() {
    return "ftd2xx.dll";
}

std::string portDriverFileName() {
    return "dlportio.dll";
}

void sleepFor(std::chrono::nanoseconds duration) {
    // Sleep counts whole milliseconds and may last a timer period longer, far more than a frame takes.
    // What is left below a millisecond is therefore waited out by yielding.
    const Deadline deadline{duration};
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(duration).count();
    if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
    while (!deadline.passed()) Sleep(0);
}

void raiseThreadPriority(std::thread& thread) {
    SetThreadPriority(pthread_gethandle(thread.native_handle()), THREAD_PRIORITY_TIME_CRITICAL);
}

}  // namespace platform
