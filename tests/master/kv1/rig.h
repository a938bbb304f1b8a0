/*
 * Wires the driver to a simulated adapter, master and sensor, so that a test can call the driver
 * and compare the raw SPI frames or the state of the simulated slave. The constructor runs the
 * set-up and then restarts the recording, so a test starts without the set-up's frames. Taking the
 * frames restarts the recording too, which makes the order of a test's expectations matter.
 */
#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "master/kv1/kv1.h"
#include "master/kv1/mpsse_register_communication.h"
#include "tests/support/bench.h"
#include "tests/support/failure.h"
#include "tests/support/hex_text.h"

using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;
using biss::master::Kv1;
using Protocol = biss::Master::Protocol;
using RegisterProtocol = biss::Master::RegisterCommunicationProtocol;

inline biss::DataChannel channel(std::uint32_t length, std::uint32_t polynomial = 0, std::uint16_t start = 0,
                                 std::uint16_t xorMask = 0xFFFF) {
    return {.length = length, .crcPolynomial = polynomial, .crcStartValue = start, .crcXorMask = xorMask};
}

/// The driver, set up as the connection layer does it, on a simulated adapter with one sensor.
struct Kv1Rig {
    Kv1Rig() {
        driver.setDefaults();
        driver.initialize();
        bench.record();
    }

    /// The SPI frames that the master has received since the last look.
    Texts frames() const {
        Texts texts = support::hexTexts(bench.wire().spiFrames);
        bench.record();
        return texts;
    }

    void configure(std::vector<biss::DataChannel> channels) {
        driver.dataChannels() = std::move(channels);
        driver.configureDataChannels();
    }

    void useProtocol(Protocol protocol) {
        driver.setProtocol(protocol);
        // SSI and BiSS C leave the register protocol as it was, so a rig that has gone to BiSS B
        // keeps BiSS B for its registers.
        if (protocol == Protocol::bissB) driver.setRegisterCommunicationProtocol(RegisterProtocol::bissB);
        sensor.setProtocol(protocol == Protocol::ssi     ? sim::Protocol::ssi
                           : protocol == Protocol::bissB ? sim::Protocol::bissB
                                                         : sim::Protocol::bissC);
        bench.record();
    }

    // The order of declaration matters: driver points to link and link to device, so each is built
    // after, and destroyed before, what it points to.
    support::Bench bench{sim::AdapterKind::kv1u};
    sim::Sensor& sensor = bench.add();
    sim::Master& master = bench.master();
    usb::FtdiMPSSE device;
    biss::master::FtdiMpsseKv1RegisterCommunication link{&device};
    Kv1 driver{&link};
};

struct Kv1Test : testing::Test, Kv1Rig {};
