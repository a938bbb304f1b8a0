#pragma once

#include <cstdint>

#include "connection/biss_api.h"
#include "connection/handle/config_value.h"

namespace biss_7lx {

using ComParamValue = rivo::VirtualConfigValue<std::uint32_t>;

/// The communication parameters with their ranges and defaults; `BISS_ComParamEnum` says what they mean.
struct ComParams {
    using Writable = rivo::ConfigValue<std::uint32_t, rivo::access_t::readWrite>;
    using ReadOnly = rivo::ConfigValue<std::uint32_t, rivo::access_t::readOnly>;

    template <std::uint32_t limit>
    static bool below(std::uint32_t value) {
        return value < limit;
    }

    // How many values a parameter can take.
    static constexpr std::uint32_t flagValues = 2;
    static constexpr std::uint32_t byteValues = 256;
    static constexpr std::uint32_t protocols = biss_api::protocol::ssi + 1;
    static constexpr std::uint32_t clockCodes = 32;
    static constexpr std::uint32_t bissBClockExponents = 8;

    static constexpr std::uint32_t codeWithoutClock = 16;
    static bool isClockCode(std::uint32_t code) { return code < clockCodes && code != codeWithoutClock; }

    /// 2 MHz.
    static constexpr std::uint32_t defaultClockCode = 4;
    /// 8000 frames a second on a KV1 master, as fast as possible on a KV2.
    static constexpr std::uint32_t defaultFrameRateCode = 124;
    static constexpr std::uint32_t defaultBissBClockExponent = 2;

    ReadOnly masterVersion;
    ReadOnly masterRevision;
    Writable protocol{below<protocols>};
    Writable userFlag{below<flagValues>};
    Writable masterClock{isClockCode, defaultClockCode};
    Writable bissBClockExponent{below<bissBClockExponents>, defaultBissBClockExponent};
    Writable frameRate{below<byteValues>, defaultFrameRateCode};
    Writable scdRegisterSlave{below<biss_api::maxSlaves>};
    Writable scdRegisterAddress{below<biss_api::slaveRegisterCount>};
    Writable scdRegisterWrite{below<flagValues>};
    Writable scdRegisterData{below<byteValues>};
    Writable holdCdmRegisterMode;
    Writable slaveTimeout;
    ReadOnly maxDataChannels;
    ReadOnly maxRegisterCount;
    Writable userValue15;
    Writable registerFrameRate{below<byteValues>, defaultFrameRateCode};
    Writable userValue18;
    Writable lineInterface;
    ReadOnly dataChannelCount;
    Writable userValue21;
    Writable userValue22;
    Writable holdCdmOnWrite;

    /// Fails with `rivo::InvalidParameter` for an unknown id,
    /// and for the EDS start bank, which the handle keeps apart.
    const ComParamValue& byId(BISS_ComParamEnum id) const;
};

}  // namespace biss_7lx
