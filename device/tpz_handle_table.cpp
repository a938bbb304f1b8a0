#include "device/tpz_handle_table.h"

#include <algorithm>

TpzResult TpzHandleTable::open(int* handle) {
    *handle = 0;
    const auto slot = openCount_ < slotCount ? chips_.begin() + openCount_
                                             : std::find(chips_.begin(), chips_.end(), nullptr);
    if (slot == chips_.end()) return TPZ_INVALID_HANDLE;

    *slot = std::make_unique<TpzChip>();
    *handle = static_cast<int>(slot - chips_.begin()) + 1;
    openCount_ = std::max(openCount_, *handle);
    return (*slot)->open();
}

TpzResult TpzHandleTable::close(int handle) {
    if (!inUse(handle)) return TPZ_INVALID_HANDLE;
    chip(handle).close();
    chips_[handle - 1].reset();
    if (openCount_ == handle) --openCount_;
    return TPZ_OK;
}

bool TpzHandleTable::inUse(int handle) const {
    return handle >= 1 && handle <= slotCount && chips_[handle - 1] != nullptr;
}
