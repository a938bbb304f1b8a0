#include "transport/libusb/library_search.h"

#include "platform/drivers.h"
#include "platform/shared_library.h"

namespace comm::usb {

const std::vector<std::string>& libUsbLibraryNames() {
    static const std::vector<std::string> names = platform::libUsbFileNames();
    return names;
}

const std::vector<std::string>& libUsbSearchDirectories() {
    static const std::vector<std::string> directories{"", directoryOf(platform::modulePath())};
    return directories;
}

std::vector<std::string> libUsbCandidatePaths() {
    std::vector<std::string> paths;
    for (const auto& directory : libUsbSearchDirectories()) {
        const std::string prefix = directory.empty() ? "" : directory + platform::pathSeparator();
        for (const auto& name : libUsbLibraryNames()) paths.push_back(prefix + name);
    }
    return paths;
}

std::string directoryOf(const std::string& path) {
    return path.substr(0, path.rfind(platform::pathSeparator()));
}

}  // namespace comm::usb
