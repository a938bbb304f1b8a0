#pragma once

#include <array>
#include <memory>

#include "device/tpz_chip.h"

/// Owns the chip object of every open handle. A handle is its slot's index plus one.
class TpzHandleTable {
public:
    /// Stores 0 when no chip object came to be; any other handle is open whatever the result.
    TpzResult open(int* handle);
    TpzResult close(int handle);

    bool inUse(int handle) const;
    TpzChip& chip(int handle) const { return *chips_.at(handle - 1); }

private:
    static constexpr int slotCount = 256;

    /// Slots are handed out like a stack; this many have been, though some below the top may be free again.
    int openCount_ = 0;
    std::array<std::unique_ptr<TpzChip>, slotCount> chips_;
};
