/*
 * Builds a bench whose handle is opened over one of several adapters and, when channels are given,
 * has a sensor on its line and a programmed master. A test picks a Road, then calls readFrame(),
 * read() or write(), each of which packs the result code and the output into one comparable value.
 * The constructor with channels puts the sensor on the line, describes its channels to the handle
 * and calls start(); a test that changes a parameter later has to call start() again to program
 * it.
 */
#pragma once

#include <string>
#include <vector>

#include "tests/src/handle_bench.h"

namespace legacy {

using Words = std::vector<std::uint32_t>;
using Positions = std::vector<std::uint64_t>;

// Needs at least as many high words as low ones, since the length of low alone drives the loop.
inline Positions joined(const Words& high, const Words& low) {
    Positions positions;
    // The high word is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. High 1 and low 2 give 0x100000002.
    for (std::size_t i = 0; i < low.size(); ++i) positions.push_back(std::uint64_t{high[i]} << 32 | low[i]);
    return positions;
}

/// One way from the handle to the sensors.
struct Road {
    const char* name;
    InterfaceType type;
    std::uint8_t version = 0;  ///< 0 leaves the adapter's own master.
    std::uint8_t revision = 1;
    bool disableTimeout = false;
};

namespace road {

inline constexpr Road portA{"strobed port A", InterfaceType::parallelStrobedA};
inline constexpr Road portB{"strobed port B", InterfaceType::parallelStrobedB};
inline constexpr Road serial{"serial port", InterfaceType::parallelSerial};
inline constexpr Road kv1u{"KV1U", InterfaceType::kv1u};
inline constexpr Road firstGeneration{"KV1U, first generation", InterfaceType::kv1u, 0x83, 0};
// Version 0 and revision 1 only fill the places before disableTimeout; the constructor ignores the
// revision while the version is 0.
inline constexpr Road patientKv1u{"KV1U without time-outs", InterfaceType::kv1u, 0, 1, true};
inline constexpr Road engine{"KV1U with register engine", InterfaceType::kv1u, 0x84};
inline constexpr Road extended{"KV1U with extended master", InterfaceType::kv1u, 0xC0};
inline constexpr Road kv2u{"KV2U", InterfaceType::kv2u};
inline constexpr Road kv3u{"KV3U", InterfaceType::kv3u};

}  // namespace road

/// An opened handle with sensors on its line.
class LineBench : public HandleBench {
public:
    struct Frame {
        Result result;
        Positions positions;
        std::uint32_t validMask;

        bool operator==(const Frame&) const = default;
        friend void PrintTo(const Frame& frame, std::ostream* out) {
            *out << static_cast<int>(frame.result) << ' ' << testing::PrintToString(frame.positions)
                 << " mask " << frame.validMask;
        }
    };

    struct Transfer {
        Result result;
        Words data;  ///< As many words as the handle says it has moved.

        bool operator==(const Transfer&) const = default;
        friend void PrintTo(const Transfer& transfer, std::ostream* out) {
            *out << static_cast<int>(transfer.result) << ' ' << testing::PrintToString(transfer.data);
        }
    };

    /// No sensor, and nothing configured.
    explicit LineBench(const Road& road) : HandleBench(road.type), trace_(__FILE__, __LINE__, road.name) {
        if (road.version != 0) {
            master().version = road.version;
            master().revision = road.revision;
        }
        EXPECT_EQ(select(), Result::Ok);
        handle.SetComParam(ComParam::DisableTimeout, road.disableTimeout ? 1 : 0);
    }

    /// One sensor with these channels, for which the master is programmed.
    LineBench(const Road& road, const std::vector<sim::Channel>& channels) : LineBench(road) {
        add(channels);
        for (std::uint32_t index = 0; index < channels.size(); ++index) describe(index, channels[index]);
        start();
    }

    void describe(std::uint32_t index, const sim::Channel& channel) {
        // The handle counts the CRC as part of the length: 26 data bits with polynomial 0x43 give
        // 26 + 6 = 32.
        handle.SetFrameParam(index, FrameParam::ScdLength, channel.dataBits + channel.crcBits());
        handle.SetFrameParam(index, FrameParam::ScdCrcPoly, channel.crcPolynomial);
        handle.SetFrameParam(index, FrameParam::ScdCrcInvert,
                             channel.crcPolynomial != 0 && channel.crcInverted);
        handle.SetFrameParam(index, FrameParam::Crcs, channel.crcStart);
    }

    void start() {
        EXPECT_EQ(handle.WriteMasterParams(true), Result::Ok);
        EXPECT_EQ(handle.InitBissComm(), Result::Ok);
    }

    Frame readFrame(bool registerRequest = false, bool* registerEnd = nullptr) {
        // The odd start value shows up in the comparison if ReadSCD returns without setting a word
        // or the mask.
        Words high(comParam(ComParam::ScdChannelCnt), 0xDEAD);
        Words low = high;
        std::uint32_t validMask = 0xDEAD;
        const Result result = handle.ReadSCD(high, low, validMask, registerRequest, registerEnd);
        return {result, joined(high, low), validMask};
    }

    Transfer read(RegisterMode mode, std::uint32_t slave, std::uint32_t address, std::size_t size) {
        Words data(size);
        std::uint32_t count = 0xDEAD;
        const Result result = handle.ReadSlaveRegister(mode, slave, address, data, count);
        // A count that the handle left alone would be 0xDEAD and blow the data up to 57005 words,
        // so the comparison fails.
        data.resize(count);
        return {result, data};
    }

    Transfer write(RegisterMode mode, std::uint32_t slave, std::uint32_t address, Words data,
                   std::uint8_t mask = 0xFF) {
        std::uint32_t count = 0xDEAD;
        const Result result = handle.WriteSlaveRegister(mode, slave, address, data, count, mask);
        data.resize(count);
        return {result, data};
    }

    std::uint32_t frameParam(std::uint32_t channel, FrameParam id) const {
        return handle.parameters().frameValue(channel, id);
    }

private:
    // Names the road in each failure while the bench lives, including those from the constructor's
    // own expectations.
    testing::ScopedTrace trace_;
};

using Frame = LineBench::Frame;
using Transfer = LineBench::Transfer;

}  // namespace legacy
