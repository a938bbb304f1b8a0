#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "connection/files/profile_syntax.h"
#include "protocol/data_channel.h"

namespace biss {

/// What a profile file says about one slave.
struct BissProfile {
    /// The device's labels by position.
    std::vector<std::string> labels;
    std::string manufacturerLabel;
    std::uint32_t crcPolynomial = 0;
    std::uint16_t crcXorMask = 0;
    std::uint16_t crcStartValue = 0;
    /// Data bits without the CRC; 0 when the file describes no data channel for the slave.
    std::uint32_t length = 0;
    /// The contents by position.
    std::map<std::int32_t, ScdContentDescription> contents;
    std::uint32_t bissMode = 1;
};

/// Looks a profile id up in the text of a profile file.
BissProfile readProfileFile(std::string_view text, std::uint16_t profileId);

/// Looks a 48-bit device id up in the text of a manufacturer file; fails with
/// `BissProfileManufacturerIdNotFound` when that does not list the manufacturer.
BissProfile readManufacturerFile(std::string_view text, std::uint16_t manufacturerId, std::uint64_t deviceId);

}  // namespace biss
