#pragma once

#include <cstdint>
#include <map>

#include "simulator/ftdi_adapter.h"
#include "simulator/plug.h"

namespace sim {

/// The state of the D2XX stand-in. It is kept here because the stand-in is unloaded between uses.
struct FtdiHost {
    struct Handle {
        Plug<FtdiAdapter> plug;
        /// The thread that last set the device up or wrote to it: while it reads, nobody sends a request.
        std::size_t writer = 0;
    };

    std::map<std::uintptr_t, Handle> handles;
};

}  // namespace sim
