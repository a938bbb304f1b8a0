/*
 * Keeps the open connections by handle and the latest failures of each.
 */
#include "connection/api/registry.h"

namespace rivo::BISS_Dll {

void BISSConnection::pushError(const RvException& failure) {
    failures_.push_back(failure);
    // The 33rd failure pushes out the first.
    if (failures_.size() > maxFailures) failures_.pop_front();
}

std::shared_ptr<BISSConnection> ConnectionRegistry::find(int handle) const {
    const auto entry = connections_.find(handle);
    return entry != connections_.end() ? entry->second : nullptr;
}

int ConnectionRegistry::create() {
    // Numbers of closed handles are used again: with 1, 2 and 4 open the next is 3.
    int handle = 1;
    while (connections_.contains(handle)) ++handle;
    connections_.emplace(handle, std::make_shared<BISSConnection>());
    return handle;
}

void ConnectionRegistry::remove(int handle) {
    // Drops the registry's share only; an event still running holds its own.
    if (connections_.erase(handle) == 0) throw InvalidHandle("Can't delete handle.");
}

}  // namespace rivo::BISS_Dll
