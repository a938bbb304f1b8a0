#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/connection/on_bench.h"

namespace {

constexpr std::uint8_t queuedRegister = 0x50;
constexpr std::uint8_t written = 0xA5;

/// The register access that goes alongside the frames.
class QueuedAccess : public OnBenchWithSensor {
protected:
    void SetUp() override {
        OnBenchWithSensor::SetUp();
        holdAtQueuedRegister(0x11);
    }

    /// The sensor's registers from the queued one up.
    void holdAtQueuedRegister(std::uint8_t value) {
        const std::vector<std::uint8_t> values{value, 0x66, 0x22, 0x33};
        sensor.registers.set(queuedRegister, values);
    }

    /// The call of `BISS_ReadSCD` that queues a read of `address`, or a write of `data` to it.
    Cycle queue(std::uint32_t address, bool write = false, std::uint32_t data = 0) {
        biss.set(Com::scdRegisterSlave, 0);
        biss.set(Com::scdRegisterAddress, address);
        biss.set(Com::scdRegisterWrite, write ? 1 : 0);
        biss.set(Com::scdRegisterData, data);
        return Cycle{biss, biss_api::scd_mode::withRegisterAccess};
    }

    /// Reads `calls` frames; returns the number of them that report an access done.
    int poll(int calls) {
        int done = 0;
        for (int call = 0; call < calls; ++call) {
            const Cycle cycle{biss};
            EXPECT_OK(cycle.result);
            done += cycle.result == Result::ok && cycle.registerDone == 1 ? 1 : 0;
        }
        return done;
    }
};

ON_EVERY_ADAPTER(QueuedAccess);

// The queued access is not spoilt by what comes between its bits on the line: it ends first, and is then
// reported once, with its own data.
TEST_P(QueuedAccess, EndsBeforeAnythingElseReachesTheSlaves) {
    std::uint32_t count = 1;
    int value = 0;
    const std::pair<const char*, std::function<void()>> others[] = {
        {"register write",
         [&] {
             count = 1;
             value = 0x3C;
             EXPECT_OK(BISS_WriteSlaveRegister(biss, 0, 0, 0x52, &count, &value));
         }},
        {"register read",
         [&] {
             count = 1;
             EXPECT_OK(BISS_ReadSlaveRegister(biss, 0, 0, 0x51, &count, &value));
             EXPECT_EQ(value, 0x66);
         }},
        {"command", [&] { EXPECT_OK(BISS_SendCommand(biss, 0, 2)); }},
        {"run of frames", [&] { EXPECT_OK(FrameRun(biss, 4).result); }},
        {"start-up", [&] { EXPECT_OK(BISS_InitBissComm(biss)); }},
    };
    for (const bool write : {true, false}) {
        for (const auto& [name, other] : others) {
            // From the lead-in to the last bits of the access.
            for (const int at : {1, 8, 15, 16, 24, 32, 33, 41, 42, 46}) {
                SCOPED_TRACE(testing::Message() << (write ? "write, " : "read, ") << name << " at " << at);
                holdAtQueuedRegister(write ? 0x11 : 0x5A);
                ASSERT_OK(queue(queuedRegister, write, written).result);
                int reported = poll(at - 1);
                other();
                reported += poll(1);
                EXPECT_EQ(reported, 1);
                EXPECT_EQ(poll(50), 0);

                EXPECT_EQ(sensor.registers[queuedRegister], write ? written : 0x5A);
                EXPECT_EQ(biss.get(Com::scdRegisterData), write ? written : 0x5AU);
                const bool wroteRegister = std::string(name) == "register write";
                EXPECT_EQ(sensor.registers[0x52], wroteRegister ? 0x3C : 0x22);
                EXPECT_EQ(sensor.registers[0x53], 0x33);
            }
        }
    }
}

// A host that queues an access while another waits learns it, and the one that waits is reported with its
// own data.
TEST_P(QueuedAccess, QueuedWhileAnotherWaitsIsRefused) {
    for (const int at : {1, 2, 30, 46}) {
        SCOPED_TRACE(testing::Message() << "at " << at);
        sensor.registers[queuedRegister] = 0x55;
        ASSERT_OK(queue(queuedRegister).result);
        int reported = poll(at - 1);
        ASSERT_EQ(reported, 0);

        const Cycle refused = queue(0x51);
        EXPECT_FAILURE(refused.result, Result::invalidParameter, "A register access is still queued");
        EXPECT_EQ(refused.registerDone, 99U) << "a refused call writes nothing";

        int calls = 0;
        for (; reported == 0 && calls < 100; ++calls) reported = poll(1);
        EXPECT_EQ(reported, 1);
        EXPECT_EQ(biss.get(Com::scdRegisterData), 0x55U);
        EXPECT_EQ(poll(50), 0);

        ASSERT_OK(queue(0x51).result);
        for (calls = 0; reported == 1 && calls < 100; ++calls) reported += poll(1);
        EXPECT_EQ(reported, 2);
        EXPECT_EQ(biss.get(Com::scdRegisterData), 0x66U);
    }
}

// An access that a slave does not answer is dropped and never reported; the next may then be queued.
TEST_P(QueuedAccess, ADroppedAccessIsNeverReported) {
    const std::pair<const char*, std::function<void()>> ends[] = {
        {"by the frames", [] {}},
        {"before a register write",
         [&] {
             std::uint32_t count = 1;
             const int value = 0x3C;
             EXPECT_OK(BISS_WriteSlaveRegister(biss, 0, 0, 0x52, &count, &value));
         }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        biss.set(Com::scdRegisterSlave, 3);
        biss.set(Com::scdRegisterAddress, queuedRegister);
        biss.set(Com::scdRegisterWrite, 1);
        biss.set(Com::scdRegisterData, written);
        ASSERT_OK(Cycle(biss, biss_api::scd_mode::withRegisterAccess).result);
        int reported = 0;
        for (int call = 0; call < 20; ++call) reported += Cycle{biss}.registerDone == 1 ? 1 : 0;
        end();
        for (int call = 0; call < 100; ++call) reported += Cycle{biss}.registerDone == 1 ? 1 : 0;
        EXPECT_EQ(reported, 0);
        EXPECT_EQ(sensor.registers[queuedRegister], 0x11);

        ASSERT_OK(queue(0x51).result);
        for (int call = 0; reported == 0 && call < 100; ++call) reported = poll(1);
        EXPECT_EQ(reported, 1);
        EXPECT_EQ(biss.get(Com::scdRegisterData), 0x66U);
    }
}

}  // namespace
