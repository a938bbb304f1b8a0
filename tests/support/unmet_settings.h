#pragma once

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/failure.h"

namespace support {

/// A clock, frame rate or divisor that no code of a master's tables meets, and the failure that it gives;
/// an empty text where the master takes it.
template <typename Driver>
struct UnmetSetting {
    void (Driver::*set)(double);
    double value;
    std::string failure;
};

/// Not a number is no setting at all; of the infinities a master takes only a frame rate, as its fastest.
template <typename Driver>
std::vector<UnmetSetting<Driver>> unmetSettings() {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::string clock = "setMasterClock frequency not supported";
    const std::string divisor = "setBissBRegisterCommunicationClockDivisor masterClock divisor not supported";
    std::vector<UnmetSetting<Driver>> settings;
    for (const double value : {double{NAN}, infinity, -infinity}) {
        settings.push_back({&Driver::setMasterClock, value, clock});
        settings.push_back({&Driver::setBissBRegisterCommunicationClockDivisor, value, divisor});
        settings.push_back(
            {&Driver::setFrameRate, value, std::isnan(value) ? "setFrameRate frequency not supported" : ""});
    }
    return settings;
}

/// Makes the setting, or sees it fail as it should.
template <typename Driver>
void apply(Driver& driver, const UnmetSetting<Driver>& setting) {
    if (setting.failure.empty()) {
        (driver.*setting.set)(setting.value);
    } else {
        EXPECT_THAT([&] { (driver.*setting.set)(setting.value); },
                    failsWith<std::invalid_argument>(setting.failure));
    }
}

}  // namespace support
