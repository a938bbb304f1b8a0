/*
 * Compares, write by write, what the port class puts on the simulated data and control registers
 * for the two strobed protocols and the serial one. Each test plugs in the matching adapter,
 * performs an access and takes the recorded writes; reading back the value written before shows
 * that the master understood the sequence.
 */
#include "src/legacy_parallel_port.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bench.h"

namespace legacy {
namespace {

using sim::AdapterKind;
using Writes = std::vector<sim::PortWrite>;

constexpr std::uint32_t base = 0x378;

sim::PortWrite data(std::uint8_t value) {
    return {base, value};
}

sim::PortWrite control(std::uint8_t value) {
    return {base + 2, value};
}

/// The control writes of a serial frame with these bits; blanks only group them.
Writes serialFrame(std::string_view bits, bool read) {
    // A read keeps 0x20 set in every control write. Each bit takes two writes that differ in 0x01,
    // while 0x02 is set for a zero: a written "1" gives 7, 1, 0, 7 and a "0" gives 7, 3, 2, 7.
    const std::uint8_t input = read ? 0x20 : 0;
    Writes writes{control(input | 0x07)};
    for (const char bit : bits) {
        if (bit == ' ') continue;
        writes.push_back(control(input | (bit == '1' ? 0x01 : 0x03)));
        writes.push_back(control(input | (bit == '1' ? 0x00 : 0x02)));
    }
    writes.push_back(control(input | 0x07));
    if (read) writes.push_back(control(0x26));
    return writes;
}

class ParallelPort : public testing::Test {
protected:
    void plug(AdapterKind kind) {
        bench.world().plug(kind);
        bench.record();
    }

    Writes takeWrites() {
        // Copied before record() starts a new recording, so each call returns just the writes
        // since the last one.
        Writes writes = bench.wire().portWrites;
        bench.record();
        return writes;
    }

    // Declared before the port, so it is built first and destroyed last.
    support::Bench bench;
    LegacyParallelPort port{base};
};

TEST_F(ParallelPort, StrobedProtocolA) {
    plug(AdapterKind::portA);
    port.writeRegisterStrobedA(0xE8, 0x5C);
    EXPECT_EQ(takeWrites(), (Writes{control(6), data(0xE8), control(4), control(6), control(6), data(0x5C),
                                    control(7), control(6)}));
    EXPECT_EQ(port.readRegisterStrobedA(0xE8), 0x5C);
    EXPECT_EQ(takeWrites(), (Writes{control(6), data(0xE8), control(4), control(6), data(0xFF), control(0x22),
                                    control(6)}));
}

TEST_F(ParallelPort, StrobedProtocolB) {
    plug(AdapterKind::portB);
    port.writeRegisterStrobedB(0xE8, 0x5C);
    EXPECT_EQ(takeWrites(),
              (Writes{control(3), data(0xE8), control(1), control(3), data(0x5C), control(2), control(3)}));
    EXPECT_EQ(port.readRegisterStrobedB(0xE8), 0x5C);
    EXPECT_EQ(takeWrites(), (Writes{control(3), data(0xE8), control(1), control(3), data(0xFF), control(0x27),
                                    control(0x26), control(0x27), control(3)}));
}

TEST_F(ParallelPort, SerialProtocolWithItsShortcuts) {
    plug(AdapterKind::portSerial);
    port.writeRegisterSerial(0xE8, 0x5C);
    EXPECT_EQ(takeWrites(), serialFrame("00000010 11101000 01011100", false));
    // This access has a short form: the single byte 00000111 replaces command and address, so the
    // frame has 16 bits where the general one has 24. Reading 0xF0 below is shortened likewise.
    port.writeRegisterSerial(0xF4, 0x80);
    EXPECT_EQ(takeWrites(), serialFrame("00000111 10000000", false));

    EXPECT_EQ(port.readRegisterSerial(0xE8), 0x5C);
    // The eight ones only hold the place of the data that the master sends back.
    EXPECT_EQ(takeWrites(), serialFrame("00000011 11101000 11111111", true));
    EXPECT_EQ(port.readRegisterSerial(0xF0), bench.master().status());
    EXPECT_EQ(takeWrites(), serialFrame("00000101 11111111", true));
}

}  // namespace
}  // namespace legacy
