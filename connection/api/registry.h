#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>

#include "connection/handle/biss_handle.h"
#include "protocol/rv_exception.h"

namespace rivo::BISS_Dll {

/// One open handle of the interface: its `BissHandle` and its latest failures.
class BISSConnection {
public:
    static constexpr std::size_t maxFailures = 32;

    biss_7lx::BissHandle& handle() { return handle_; }

    /// Oldest first; beyond `maxFailures` the oldest is dropped.
    const std::deque<RvException>& failures() const { return failures_; }
    const RvException& lastError() const { return failures_.empty() ? initialRecord_ : failures_.back(); }
    void pushError(const RvException& failure);

private:
    std::deque<RvException> failures_;
    NoException initialRecord_{"No error occured yet."};
    biss_7lx::BissHandle handle_;
};

/// Owns the open connections by their handles, which are positive.
class ConnectionRegistry {
public:
    /// Empty for a handle that is not open.
    std::shared_ptr<BISSConnection> find(int handle) const;

    /// Opens a connection under the lowest free handle, and returns that.
    int create();

    /// Fails with `InvalidHandle` for a handle that is not open.
    void remove(int handle);

private:
    std::map<int, std::shared_ptr<BISSConnection>> connections_;
};

}  // namespace rivo::BISS_Dll
