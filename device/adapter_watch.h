#pragma once

#include <cstdint>

#include "connection/biss_api.h"

namespace tpz {

/// Tells whether the adapter has failed since construction, which no result does: an adapter that times out
/// gives the same one as a slave that does not answer.
class AdapterWatch {
public:
    explicit AdapterWatch(int bissHandle) : bissHandle_(bissHandle), before_(failedExchanges()) {}

    bool sawFailure() const { return failedExchanges() != before_; }

private:
    std::uint32_t failedExchanges() const {
        std::uint32_t count = 0;
        BISS_GetFailedExchanges(bissHandle_, &count);
        return count;
    }

    int bissHandle_;
    std::uint32_t before_;
};

}  // namespace tpz
