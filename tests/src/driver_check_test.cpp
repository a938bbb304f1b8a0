/*
 * Calls the driver check through HaldrikLibrary for each interface type and compares the version
 * text or error code with the table of interfaces. Each Bench supplies a simulated adapter and
 * master, which tests then break in one way: unplugged, dead, slow or with failing libusb calls.
 * Besides the outcome, tests watch what the check leaves behind, namely register 0xE2, open
 * handles and whether the next check still works.
 */
#include <gtest/gtest.h>

#include "platform/timing.h"
#include "tests/src/haldrik_library.h"
#include "tests/support/bench.h"

namespace {

using sim::AdapterKind;
using support::Bench;
using Haldrik = support::HaldrikLibrary;

struct Interface {
    std::uint32_t type;
    AdapterKind adapter;
    const char* text;
    // The error code when only a different adapter is plugged in.
    std::int32_t withoutAdapter;
};

// Types 4 and 7 share an adapter and differ only when the master does not answer. The loop over
// pulled adapters picks entries 3 to 5 by index, so the order matters.
constexpr Interface interfaces[] = {
    {1, AdapterKind::portA, "", 12},      {2, AdapterKind::portB, "", 12},
    {3, AdapterKind::portSerial, "", 12}, {4, AdapterKind::kv1u, "2.12.24", 3},
    {5, AdapterKind::kv2u, "1.0", 3},     {6, AdapterKind::kv3u, "1.0", 3},
    {7, AdapterKind::kv1u, "2.12.24", 3},
};

TEST(CheckDriverVersion, ReportsEveryInterfaceAgainAndAgain) {
    const Haldrik haldrik;
    for (const auto& each : interfaces) {
        SCOPED_TRACE(each.type);
        const Bench bench{each.adapter};
        // The check overwrites this register while probing, so a value set beforehand shows
        // whether it is restored.
        bench.master().writeRegister(0xE2, 0x35);
        EXPECT_EQ(haldrik.check(each.type), Haldrik::success(each.text));
        EXPECT_EQ(haldrik.check(each.type), Haldrik::success(each.text));
        EXPECT_EQ(bench.master().readRegister(0xE2), 0x35);
    }
}

TEST(CheckDriverVersion, TouchesNoDriverForTypesWithoutAdapterOrANullBuffer) {
    const Haldrik haldrik;
    const Bench bench{AdapterKind::kv1u};
    EXPECT_EQ(haldrik.check(0), Haldrik::success(""));
    EXPECT_EQ(haldrik.check(8), Haldrik::failure(4));
    EXPECT_EQ(haldrik.check(0xFFFFFFFF), Haldrik::failure(4));
    // The null buffer is refused even for type 0, which otherwise succeeds, so that test comes
    // before the type is looked at.
    EXPECT_EQ(haldrik.call(0, nullptr), 5);
    EXPECT_EQ(haldrik.call(4, nullptr), 5);
    EXPECT_EQ(bench.world().driverCalls(), 0U);
}

TEST(CheckDriverVersion, TheLongestVersionsFitIntoEightBytes) {
    const Haldrik haldrik;
    const Bench bench{AdapterKind::kv1u};
    bench.world().plug(AdapterKind::kv2u);
    // With all bits set the text is f.ff.ff, seven characters and the terminator, which fills the
    // eight bytes exactly.
    bench.world().ftdiDriverVersion = 0xFFFFFFFF;
    // The libusb fields are narrowed to 4 and 8 bits, so 0xFFFF becomes 15 and 255. Printing them
    // in full would overrun the buffer.
    bench.world().libUsbVersion = {0xFFFF, 0xFFFF, 0xFFFF};
    EXPECT_EQ(haldrik.check(4), Haldrik::success("f.ff.ff"));
    EXPECT_EQ(haldrik.check(5), Haldrik::success("15.255"));
}

TEST(CheckDriverVersion, ReportsAMissingAdapter) {
    const Haldrik haldrik;
    for (const auto& each : interfaces) {
        SCOPED_TRACE(each.type);
        // Plugs in a different USB adapter rather than none, so the check must also tell similar
        // devices apart.
        const Bench bench{each.adapter == AdapterKind::kv2u ? AdapterKind::kv3u : AdapterKind::kv2u};
        EXPECT_EQ(haldrik.check(each.type), Haldrik::failure(each.withoutAdapter));
    }
}

TEST(CheckDriverVersion, ReportsADeadMasterExceptInTheAlternativeMode) {
    const Haldrik haldrik;
    for (const auto& each : interfaces) {
        SCOPED_TRACE(each.type);
        const Bench bench{each.adapter};
        bench.master().dead = true;
        // Type 7 succeeds without an answer from the master.
        EXPECT_EQ(haldrik.check(each.type),
                  each.type == 7 ? Haldrik::success(each.text) : Haldrik::failure(12));
    }
}

TEST(CheckDriverVersion, ReportsAFullSpeedPort) {
    const Haldrik haldrik;
    for (const auto& [type, adapter] : {std::pair{5U, AdapterKind::kv2u}, std::pair{6U, AdapterKind::kv3u}}) {
        const Bench bench{adapter};
        bench.usb().highSpeed = false;
        EXPECT_EQ(haldrik.check(type), Haldrik::failure(18));
    }
}

TEST(CheckDriverVersion, SendsTheSameRequestsOverBulkAndInterruptEndpoints) {
    using enum sim::UsbAdapter::EndpointType;
    const auto request = [](std::uint8_t command, std::uint8_t address, std::uint8_t value) {
        return sim::Bytes{2, 0, command, 0x1F, address, value, 0xFF, 0xFF, 0xFF, 0xFF};
    };
    // The order is part of the expectation. 0xCA is the bitwise complement of the 0x35 preset in
    // 0xE2, and the last request puts the 0x35 back.
    const std::vector requests{request(0x25, 0xF4, 0x80), request(0x15, 0xEB, 0),    request(0x15, 0xEA, 0),
                               request(0x15, 0xE2, 0),    request(0x25, 0xE2, 0xCA), request(0x15, 0xE2, 0),
                               request(0x25, 0xE2, 0x35)};
    const Haldrik haldrik;
    for (const auto in : {bulk, interrupt}) {
        for (const auto out : {bulk, interrupt}) {
            const Bench bench{AdapterKind::kv2u};
            bench.usb().inType = in;
            bench.usb().outType = out;
            bench.master().writeRegister(0xE2, 0x35);
            bench.record();
            EXPECT_EQ(haldrik.check(5), Haldrik::success("1.0"));
            EXPECT_EQ(bench.wire().writes, requests);
        }
    }
}

TEST(CheckDriverVersion, FailsOnlyWithTheLibUsbCallsThatItCannotDoWithout) {
    constexpr int notSupported = -12;
    // A result of 0 marks calls whose failure is tolerated. The last case fails both ways of
    // getting at a descriptor string together, so neither can stand in for the other.
    const std::pair<std::vector<const char*>, std::int32_t> cases[] = {
        {{"libusb_init"}, 3},
        {{"libusb_get_device_list"}, 3},
        {{"libusb_open"}, 3},
        {{"libusb_get_config_descriptor"}, 3},
        {{"libusb_claim_interface"}, 3},
        {{"libusb_get_device_speed"}, 0},
        {{"libusb_set_auto_detach_kernel_driver"}, 0},
        {{"libusb_control_transfer", "libusb_get_string_descriptor_ascii"}, 0},
    };
    const Haldrik haldrik;
    for (const auto& [functions, result] : cases) {
        SCOPED_TRACE(functions.front());
        const Bench bench{AdapterKind::kv3u};
        for (const char* function : functions) bench.world().failCall(function, notSupported);
        EXPECT_EQ(haldrik.check(6), result == 0 ? Haldrik::success("1.0") : Haldrik::failure(result));
    }
}

TEST(CheckDriverVersion, FailsCleanlyWheneverTheAdapterIsPulled) {
    const Haldrik haldrik;
    for (const auto& each : {interfaces[3], interfaces[4], interfaces[5]}) {
        // A clean run counts the driver calls, and the loop then pulls the adapter at each of them
        // in turn. The inner block ends this bench before the next one is set up.
        std::size_t calls = 0;
        {
            const Bench bench{each.adapter};
            ASSERT_EQ(haldrik.check(each.type), Haldrik::success(each.text));
            calls = bench.world().driverCalls();
        }
        for (std::size_t call = 1; call <= calls; ++call) {
            SCOPED_TRACE(testing::Message() << "type " << each.type << ", call " << call);
            const Bench bench{each.adapter};
            bench.world().unplugAtCall(call);
            // Started before the check, so a retry loop that outlasts the missing adapter is
            // noticed.
            const platform::Deadline deadline{std::chrono::seconds{30}};
            const auto outcome = haldrik.check(each.type);
            EXPECT_FALSE(deadline.passed());
            EXPECT_EQ(bench.world().leftOpen(), std::vector<std::string>{});
            // A failed check must leave no state that spoils the next one.
            bench.adapter().replug();
            EXPECT_EQ(haldrik.check(each.type), Haldrik::success(each.text));

            // Only the closing calls come too late to matter.
            const bool closing = call + 4 > calls;
            // This covers the last four calls: with 20 in all, 17 to 20. Success is allowed there
            // but not required, and a failure still has to carry one of the two codes below.
            if (closing && outcome == Haldrik::success(each.text)) continue;
            EXPECT_TRUE(outcome == Haldrik::failure(3) || outcome == Haldrik::failure(12)) << outcome.result;
        }
    }
}

}  // namespace
