#pragma once

#include <string>
#include <vector>

namespace comm::usb {

/// The file names of libusb, in the order in which they are tried.
const std::vector<std::string>& libUsbLibraryNames();

/// Where libusb is looked for: the system's library search (an empty entry), then beside this module.
const std::vector<std::string>& libUsbSearchDirectories();

/// Every file name in every directory, in the order in which they are tried.
std::vector<std::string> libUsbCandidatePaths();

/// The text before the last separator of a path; a path without one is taken whole.
std::string directoryOf(const std::string& path);

}  // namespace comm::usb
