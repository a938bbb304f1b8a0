/*
 * Runs the example program's entry point in-process on a simulated adapter that loses two frames,
 * and compares its exit status and complete output.
 */
#include <cstdlib>
#include <string>

#include "tests/support/tpz_host.h"

extern "C" int runReadPositions(int argc, char** argv);

namespace {

TEST(Example, PrintsTheValuesOfARunThatLostFrames) {
    const support::Bench bench{sim::AdapterKind::kv2u, sim::TpzFormat{}};
    bench.tpz().moveTo(1234);
    bench.usb().firstLostFrame = 3;
    bench.usb().lostFrames = 2;

    std::string name = "read_positions", interface = "5";
    // The entry point takes writable strings and a null after the last one, which argc does not
    // count.
    char* arguments[] = {name.data(), interface.data(), nullptr};
    testing::internal::CaptureStdout();
    const int status = runReadPositions(2, arguments);
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(status, EXIT_SUCCESS);
    std::string expected;
    for (int cycle = 0; cycle < 8; ++cycle) {
        // The sensor stands still, so every cycle prints the same position despite the loss.
        expected += "cycle " + std::to_string(cycle) + ": position 1234, status 3\n";
    }
    EXPECT_EQ(printed, expected + "Frames were lost between some of these cycles.\n");
}

}  // namespace
