/*
 * Gives the platform functions their POSIX form: loading driver libraries at run time, finding
 * this module's own file, sleeping and raising a thread's priority. Failures to load or to look up
 * come back as null or empty results, which the caller has to check.
 */
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <filesystem>

#include "platform/drivers.h"
#include "platform/shared_library.h"
#include "platform/thread_priority.h"
#include "platform/timing.h"

namespace platform {

SharedLibrary SharedLibrary::load(const std::string& path) {
    // RTLD_NOW resolves all symbols here, so a library with a missing dependency fails at once and
    // leaves the handle null, not at a later call.
    SharedLibrary library;
    // An empty name would open the host program itself.
    if (!path.empty()) library.handle_.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    return library;
}

void* SharedLibrary::symbol(const char* name) const {
    // On common systems a null handle makes dlsym search the whole program, so the check keeps
    // foreign symbols out.
    return handle_ ? dlsym(handle_.get(), name) : nullptr;
}

void SharedLibrary::Unload::operator()(void* handle) const {
    // Function pointers from symbol() must not be called after this.
    dlclose(handle);
}

std::string modulePath() {
    Dl_info info{};
    // Looking up this function's own address finds the shared library it was built into, not the
    // host program.
    if (dladdr(reinterpret_cast<void*>(&modulePath), &info) == 0 || info.dli_fname == nullptr) return {};
    std::error_code error;
    // A relative name is resolved against the current working directory; with the error code, a
    // failure gives an empty string and no exception.
    return std::filesystem::absolute(info.dli_fname, error).string();
}

char pathSeparator() {
    return '/';
}

std::vector<std::string> libUsbFileNames() {
    return {"libusb-1.0.so.0", "libusb-1.0.so"};
}

std::string d2xxFileName() {
    return "libftd2xx.so";
}

std::string portDriverFileName() {
    return "libdlportio.so";
}

void sleepFor(std::chrono::nanoseconds duration) {
    std::this_thread::sleep_for(duration);
}

void raiseThreadPriority(std::thread& thread) {
    int policy = 0;
    sched_param parameters{};
    if (pthread_getschedparam(thread.native_handle(), &policy, &parameters) != 0) return;
    // The policy stays as it is. Under Linux's normal policy the highest priority is 0, so only a
    // real-time thread gains from this.
    parameters.sched_priority = sched_get_priority_max(policy);
    pthread_setschedparam(thread.native_handle(), policy, &parameters);
}

}  // namespace platform
