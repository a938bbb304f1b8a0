#pragma once

#include <TPZ7LX_interface.h>

#include <array>
#include <string>
#include <tuple>
#include <utility>

#include "tests/support/bench.h"

namespace support {

inline constexpr std::array tpzAdapters{sim::AdapterKind::kv1u, sim::AdapterKind::kv2u,
                                        sim::AdapterKind::kv3u};

inline unsigned interfaceOf(sim::AdapterKind kind) {
    if (kind == sim::AdapterKind::kv1u) return TPZ_INTERFACE_KV1U;
    return kind == sim::AdapterKind::kv2u ? TPZ_INTERFACE_KV2U : TPZ_INTERFACE_KV3U;
}

/// The driver call that moves an adapter's bytes, and what it gives when it fails: an I/O error of the FTDI
/// driver, a time-out of libusb. The KV2U's endpoints are interrupt endpoints, the KV3U's bulk endpoints.
struct TransferFailure {
    const char* function;
    int result;
};

inline TransferFailure transferFailureOf(sim::AdapterKind kind) {
    constexpr int ftdiIoError = 4;
    constexpr int usbTimeout = -7;
    switch (kind) {
        case sim::AdapterKind::kv1u: return {"FT_Read", ftdiIoError};
        case sim::AdapterKind::kv2u: return {"libusb_interrupt_transfer", usbTimeout};
        default: return {"libusb_bulk_transfer", usbTimeout};
    }
}

/// Names the instances of a test that runs on each of `tpzAdapters`.
inline std::string interfaceName(const testing::TestParamInfo<sim::AdapterKind>& info) {
    return "Interface" + std::to_string(interfaceOf(info.param));
}

/// Whether a chip outside BiSS C still answers the master's BiSS C frames. Nothing tells how a real chip
/// behaves, so every test of a change of protocol runs with both.
inline constexpr std::array chipBehaviours{false, true};

inline std::string behaviourName(bool answersOutsideBissC) {
    return answersOutsideBissC ? "AnsweringOutsideBissC" : "SilentOutsideBissC";
}

/// How a chip that runs SSI or BiSS B meets control communication, which its data sheet leaves open: it
/// answers none, answers it under BiSS C frames, or under any frames.
enum class ChipBehaviour { silent, answersBissCFrames, answersAnyFrames };

inline constexpr std::array allChipBehaviours{ChipBehaviour::silent, ChipBehaviour::answersBissCFrames,
                                              ChipBehaviour::answersAnyFrames};

inline void applyBehaviour(sim::TpzSensor& chip, ChipBehaviour behaviour) {
    chip.answersOutsideBissC = behaviour != ChipBehaviour::silent;
    chip.answersUnderAnyFrames = behaviour == ChipBehaviour::answersAnyFrames;
}

/// An adapter and whether the chip answers outside BiSS C.
using AdapterAndBehaviour = std::tuple<sim::AdapterKind, bool>;

inline auto adaptersAndBehaviours() {
    return testing::Combine(testing::ValuesIn(tpzAdapters), testing::ValuesIn(chipBehaviours));
}

inline std::string interfaceAndBehaviourName(const testing::TestParamInfo<AdapterAndBehaviour>& info) {
    return interfaceName({std::get<0>(info.param), info.index}) + behaviourName(std::get<1>(info.param));
}

/// Stands in every output that a call is not to write.
inline constexpr int untouched = -1;

/// What TPZ_ReadSens fills: extension, position, status, warning.
using SensorValues = std::array<int, TPZ_SENS_COUNT>;

/// What TPZ_ReadSens gives for what a simulated chip sends, worked out from the chip's own registers: the
/// library's image may hold edits that were never sent. `ssiFrame` tells whether it sends an SSI frame, the
/// only one that can leave the status bits out.
inline SensorValues sentBy(sim::TpzSensor& chip, bool ssiFrame) {
    const sim::TpzFormat format = chip.format();
    const auto bitsOf = [](std::uint64_t value, int bits) {
        return static_cast<int>(value & sim::lowBits(bits));
    };
    SensorValues values{untouched, untouched, untouched, untouched};
    if (format.extensionBits() > 0)
        values[TPZ_SENS_EXTENSION] = bitsOf(chip.extension, format.extensionBits());
    values[TPZ_SENS_POSITION] = bitsOf(chip.position(), format.positionBits());
    const int status = ssiFrame && format.compact ? 0b11 : chip.status & 0b11;
    values[TPZ_SENS_STATUS] = format.safeguarded ? status >> 1 : status;
    if (format.safeguarded) values[TPZ_SENS_WARNING] = status & 1;
    return values;
}

/// The same for the frame of the chip's own protocol.
inline SensorValues sentBy(sim::TpzSensor& chip) {
    return sentBy(chip, chip.format().ssi);
}

/// An open handle of TPZ7LX_interface, used as a host program would. Declare it after the Bench.
class TpzHost {
public:
    TpzHost() { EXPECT_EQ(TPZ_Open(&handle_), TPZ_OK); }

    /// Selects the bench's adapter and starts the line up.
    explicit TpzHost(const Bench& bench) : TpzHost() {
        EXPECT_EQ(TPZ_SetInterface(handle_, interfaceOf(bench.adapter().kind()), ""), TPZ_OK);
        EXPECT_EQ(TPZ_Initialize(handle_), TPZ_OK);
    }

    TpzHost(const TpzHost&) = delete;
    TpzHost& operator=(const TpzHost&) = delete;
    ~TpzHost() { EXPECT_EQ(TPZ_Close(handle_), TPZ_OK); }

    operator int() const { return handle_; }

    int config(int index) const { return fetch<int>(TPZ_GetConfig, index); }
    int imageRegister(int address) const { return fetch<int>(TPZ_GetRegister, address); }
    unsigned param(unsigned id) const { return fetch<unsigned>(TPZ_GetParam, id); }

    SensorValues readSens() const {
        SensorValues values{untouched, untouched, untouched, untouched};
        EXPECT_EQ(TPZ_ReadSens(handle_, values.data()), TPZ_OK);
        return values;
    }

    int position() const { return readSens()[TPZ_SENS_POSITION]; }

    /// Reads one cycle: the result, and what the call wrote.
    std::pair<int, SensorValues> tryReadSens() const {
        SensorValues values{untouched, untouched, untouched, untouched};
        const int result = TPZ_ReadSens(handle_, values.data());
        return {result, values};
    }

private:
    template <typename Value, typename Getter, typename Key>
    Value fetch(Getter get, Key key) const {
        Value value = 0;
        EXPECT_EQ(get(handle_, key, &value), TPZ_OK);
        return value;
    }

    int handle_ = 0;
};

/// What a read that fails leaves in its outputs.
inline constexpr SensorValues noValues{untouched, untouched, untouched, untouched};

/// Reads one cycle, which must give `expected`, or fail and write nothing.
inline void expectValuesOrNone(const TpzHost& host, const SensorValues& expected) {
    const auto [result, values] = host.tryReadSens();
    EXPECT_EQ(values, result == TPZ_OK ? expected : noValues) << "result " << result;
}

/// Reads the chip at chain position `index` `reads` times while every chip of the bench moves: each read
/// must give what that chip sends, or fail and write nothing.
inline void expectReadsRightOrNone(const Bench& bench, const TpzHost& host, std::size_t index,
                                   int reads = 64) {
    for (int read = 0; read < reads; ++read) {
        SCOPED_TRACE(testing::Message() << "read " << read);
        for (std::size_t chip = 0; chip < bench.line().size(); ++chip) {
            bench.tpz(chip).moveTo((read * 611 + chip * 2731) & 0x1FFF);
            bench.tpz(chip).extension = static_cast<std::uint32_t>(0xC3A5 + read * 1733 + chip * 0x5A5A5);
            bench.tpz(chip).status = static_cast<std::uint8_t>((read + chip) & 3);
        }
        expectValuesOrNone(host, sentBy(bench.tpz(index)));
    }
}

}  // namespace support
