#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/bit_vector.h"
#include "protocol/small_vector.h"

namespace biss {

/// One named field within the data of a channel; the masters only copy it.
struct ScdContentDescription {
    std::string label;
    std::uint8_t code = 0;
    bool flag = false;
    std::uint32_t bitLength = 0;
    /// How many values the field takes; 0 stands for all that its bits can hold.
    std::uint32_t valueCount = 0;
    std::uint32_t auxValue = 0;
    std::string secondLabel;
    /// The field's type in the slave's profile file.
    std::string type;

    friend bool operator==(const ScdContentDescription&, const ScdContentDescription&) = default;
};

/// How one data channel of the BiSS frame is configured.
struct DataChannel {
    /// Data bits without the CRC; 0 when the channel is not used.
    std::uint32_t length = 0;
    /// With its top bit; 0 when the channel has no CRC.
    std::uint32_t crcPolynomial = 0;
    std::uint16_t crcStartValue = 0;
    /// Not zero when the slave sends its CRC inverted.
    std::uint16_t crcXorMask = 0xFFFF;
    /// The data run from the master to the slave.
    bool actuator = false;
    bool auxFlag = true;
    /// The KV2 master's LSTOP bit of an actuator channel.
    bool lstop = false;
    std::uint32_t auxValue = 0;
    /// The channel's SSI data are Gray-coded.
    bool flag = false;
    std::vector<ScdContentDescription> contents;
    /// The position in the detected chain of the slave that the channel belongs to.
    std::uint8_t slaveIndex = 0;

    DataChannel& setLength(std::uint32_t value) { return set(length, value); }
    DataChannel& setCrcPolynomial(std::uint32_t value) { return set(crcPolynomial, value); }
    DataChannel& setCrcStartValue(std::uint16_t value) { return set(crcStartValue, value); }
    DataChannel& setCrcXorMask(std::uint16_t value) { return set(crcXorMask, value); }
    DataChannel& setActuator(bool value) { return set(actuator, value); }
    DataChannel& setAuxFlag(bool value) { return set(auxFlag, value); }
    DataChannel& setLstop(bool value) { return set(lstop, value); }
    DataChannel& setAuxValue(std::uint32_t value) { return set(auxValue, value); }
    DataChannel& setFlag(bool value) { return set(flag, value); }

    friend bool operator==(const DataChannel&, const DataChannel&) = default;

private:
    template <typename Field>
    DataChannel& set(Field& field, Field value) {
        field = value;
        return *this;
    }
};

/// What one frame yields for one data channel.
struct DataChannelValue {
    BitVector data;
    /// Further status bits; neither master has any.
    SmallVector<bool, 8> extraBits;
    /// The CRC as it was received.
    std::uint16_t crc = 0;
    /// Also true for a channel without CRC.
    bool crcOk = false;
    /// The master flagged a data error for the frame.
    bool error = false;

    friend bool operator==(const DataChannelValue&, const DataChannelValue&) = default;
};

/// One frame of single-cycle data.
struct SingleCycleDataFrame {
    /// The adapter's frame number, consecutive within a run.
    std::uint32_t headerWord = 0;
    /// One for each data channel in use, in channel order.
    std::vector<DataChannelValue> values;

    friend bool operator==(const SingleCycleDataFrame&, const SingleCycleDataFrame&) = default;
};

}  // namespace biss
