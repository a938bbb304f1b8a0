#pragma once

#include <string>

#include "src/BISS/legacy_biss_handle.h"
#include "src/BISS/line_reader.h"

// The BiSS-Configuration file, which TPZ7LX_interface reads and writes as well.
namespace legacy {

std::string configurationText(const LegacyBissHandle& handle);

/// Gives InvalidFile when the file does not have the expected form; what was taken over until then stays.
Result applyConfiguration(LineReader& file, LegacyBissHandle& handle);

}  // namespace legacy
