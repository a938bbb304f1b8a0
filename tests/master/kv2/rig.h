#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <string>
#include <vector>

#include "master/kv2/kv2u_usb_controller.h"
#include "platform/drivers.h"
#include "tests/support/bench.h"
#include "tests/support/failure.h"
#include "tests/support/sequences.h"

namespace kv2_test {

using biss::master::Kv2;
using biss::master::controller::Kv2uUsbController;
using sim::Bytes;
using support::Bench;
using support::joined;
using support::repeated;
using testing::ElementsAre;
using testing::IsEmpty;

// The results of libusb that the tests inject.
constexpr int ioError = -1;
constexpr int accessDenied = -3;
constexpr int noDevice = -4;
constexpr int timedOut = -7;
constexpr int overflow = -8;

// Values of the instruction register 0xF4.
constexpr std::uint8_t sequenceOff = 0x00;
constexpr std::uint8_t sequenceOn = 0x01;
constexpr std::uint8_t cdm1 = 0x02;
constexpr std::uint8_t cdm0 = 0x04;
constexpr std::uint8_t init = 0x10;
constexpr std::uint8_t stop = 0x80;

inline Kv2uUsbController openKv2u(const std::string& serial = "") {
    return {platform::usbVendorId, Kv2uUsbController::kv2uProductId, serial};
}

/// A driver on a simulated KV2U with one sensor; the wire log starts after its construction.
template <typename Driver = Kv2>
struct Rig : Bench {
    explicit Rig(const std::vector<sim::Channel>& channels = {{24, 0x43}})
        : Bench(sim::AdapterKind::kv2u, channels) {
        for (const auto& channel : channels) {
            driver.addDataChannel()
                .setLength(static_cast<std::uint32_t>(channel.dataBits))
                .setCrcPolynomial(channel.crcPolynomial)
                .setCrcStartValue(static_cast<std::uint16_t>(channel.crcStart))
                .setCrcXorMask(channel.crcInverted ? 0xFFFF : 0);
        }
        driver.configureDataChannels();
        record();
    }

    /// The address and value pairs of each write request since the last `record`.
    std::vector<Bytes> writtenPairs() const {
        std::vector<Bytes> requests;
        for (const Bytes& request : wire().writes) {
            if (request[2] >> 4 == 2) requests.emplace_back(request.begin() + 4, request.end() - 4);
        }
        return requests;
    }

    /// What these wrote to the instruction register.
    Bytes instructions() const {
        Bytes values;
        for (const Bytes& pairs : writtenPairs()) {
            if (pairs.end()[-2] == 0xF4) values.push_back(pairs.back());
        }
        return values;
    }

    Kv2uUsbController controller = openKv2u();
    Driver driver{&controller};
};

/// A reply package as the adapter sends it.
inline Bytes reply(std::uint8_t mode, const Bytes& pairs, const Bytes& frameNumber = {}) {
    const Bytes header{static_cast<std::uint8_t>(pairs.size() - 1), 0,
                       static_cast<std::uint8_t>(mode << 4 | (frameNumber.empty() ? 0 : 2)), 0};
    return joined({header, frameNumber, pairs, Bytes(4, 0xFF)});
}

}  // namespace kv2_test
