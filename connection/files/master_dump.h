#pragma once

#include <string>

#include "connection/handle/biss_handle.h"

namespace rivo::BISS_Dll {

/// Reads the master's configuration registers one by one and lists them, each with a short description.
std::string masterConfigurationDump(biss_7lx::BissHandle& handle);

}  // namespace rivo::BISS_Dll
