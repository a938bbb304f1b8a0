#pragma once

#include <cstdint>

#include "src/BISS/channel_format.h"
#include "src/BISS/master_registers.h"
#include "src/BISS/parameter_ids.h"
#include "src/BISS/result.h"
#include "src/legacy_slave_image.h"

namespace legacy {

/// A channel of more than 64 bits leaves its CRC to the block after it.
struct LongChannel {
    static constexpr std::int32_t none = -1;

    /// The block that carries the CRC. It is 8, a block that no master has, when the last channel is long.
    std::int32_t number = none;
    std::uint32_t excess = 0;

    bool present() const { return number != none; }
    bool holdsCrc(std::uint32_t block) const { return static_cast<std::int32_t>(block) == number; }
    bool holdsData(std::uint32_t block) const { return holdsCrc(block + 1); }
};

/// The value of reg::channelCrc for a channel.
std::uint32_t crcRegister(InterfaceType type, const MasterInfo& master, const ChannelFormat& channel);

/// Reads a value of reg::channelCrc back into the channel's polynomial and, where the register holds it, its
/// inversion, so that crcRegister gives the value again. Where the register does not tell apart what gives
/// it, the channel keeps what it has.
void readCrcRegister(InterfaceType type, const MasterInfo& master, std::uint32_t value,
                     ChannelFormat& channel);

/// Whether the master has the MO line, which reg::controlCommunication and reg::moControl configure.
bool hasMoLine(InterfaceType type, const MasterInfo& master);

/// Sets the registers that configure the frame to what the parameters call for. Gives InvalidValue, with
/// the image filled all the same, when a channel does not fit into the master's blocks.
Result computeMasterImage(const LegacySlaveImage& parameters, InterfaceType type, const MasterInfo& master,
                          MasterRegisterWords& image, LongChannel& longChannel);

}  // namespace legacy
