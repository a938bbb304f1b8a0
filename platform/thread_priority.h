#pragma once

#include <thread>

namespace platform {

/// Gives a started thread the highest priority of its scheduling policy, where the system allows that.
void raiseThreadPriority(std::thread& thread);

}  // namespace platform
