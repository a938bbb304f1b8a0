#pragma once

#include <cstdint>
#include <vector>

namespace sim {

/// One data channel of a sensor's frame.
struct Channel {
    int dataBits = 0;
    std::uint32_t crcPolynomial = 0;  ///< With its top bit; 0 for no CRC.
    std::uint32_t crcStart = 0;
    bool crcInverted = true;
};

/// A BiSS slave with a freely set frame.
class Sensor {
public:
    explicit Sensor(std::vector<Channel> channels = {{13, 0x43}});
    virtual ~Sensor() = default;

    void moveTo(std::uint64_t position);
};

}  // namespace sim
