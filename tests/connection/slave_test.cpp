#include "tests/connection/on_bench.h"

namespace {

using testing::ElementsAre;

/// The sensor, with the steps of a register access that goes alongside its frames.
class Slave : public OnBenchWithSensor {
protected:
    /// Queues the register access of the communication parameters, and reads frames until it is done.
    void accessAlongsideFrames() {
        Cycle cycle{biss, biss_api::scd_mode::withRegisterAccess};
        EXPECT_EQ(cycle.registerDone, 0U);
        for (int frame = 0; frame < 100 && cycle.registerDone == 0; ++frame) {
            cycle = Cycle{biss};
            ASSERT_OK(cycle.result);
            ASSERT_EQ(cycle.low[0], sensor.position());
        }
        EXPECT_EQ(cycle.registerDone, 1U);
        EXPECT_EQ(Cycle{biss}.registerDone, 0U);
    }

    /// The calls of `BISS_ReadSCD` from the one that queues an access to the one that reports it done.
    int callsOfAnAccess() {
        Cycle cycle{biss, biss_api::scd_mode::withRegisterAccess};
        int calls = 1;
        for (; cycle.registerDone == 0 && calls < 100; ++calls) cycle = Cycle{biss};
        return calls;
    }

    /// Queues an access, and spoils the CRC of the frame in which it is done, which that call does not
    /// report.
    void failTheFrameThatEndsAnAccess(int calls) {
        ASSERT_OK(Cycle(biss, biss_api::scd_mode::withRegisterAccess).result);
        for (int call = 2; call < calls; ++call) {
            const Cycle cycle{biss};
            ASSERT_OK(cycle.result);
            ASSERT_EQ(cycle.registerDone, 0U);
        }
        sensor.corruptCrc(1);
        const Cycle failed{biss};
        EXPECT_EQ(failed.result, Result::commFailed);
        EXPECT_EQ(failed.registerDone, 99U) << "a failed call writes nothing";
    }
};

ON_EVERY_ADAPTER(Slave);

TEST_P(Slave, AnAccessDoneInAFailedFrameIsReportedByTheNextCallThatSucceeds) {
    biss.set(Com::scdRegisterAddress, 0x50);
    const int calls = callsOfAnAccess();
    ASSERT_LT(calls, 100);

    sensor.registers[0x50] = 0x55;
    failTheFrameThatEndsAnAccess(calls);
    const Cycle next{biss};
    EXPECT_OK(next.result);
    EXPECT_EQ(next.registerDone, 1U);
    EXPECT_EQ(biss.get(Com::scdRegisterData), 0x55U);
    EXPECT_EQ(Cycle{biss}.registerDone, 0U);

    // A call that queues the next access reports none, and the next is reported when it is done.
    sensor.registers[0x50] = 0x66;
    failTheFrameThatEndsAnAccess(calls);
    sensor.registers[0x50] = 0x77;
    Cycle cycle{biss, biss_api::scd_mode::withRegisterAccess};
    EXPECT_OK(cycle.result);
    EXPECT_EQ(cycle.registerDone, 0U);
    int call = 1;
    do {
        cycle = Cycle{biss};
    } while (cycle.registerDone == 0 && ++call < 100);
    EXPECT_EQ(cycle.registerDone, 1U);
    EXPECT_EQ(biss.get(Com::scdRegisterData), 0x77U);

    // An access that ended on the master before is no news on the one that the interface selects anew.
    failTheFrameThatEndsAnAccess(calls);
    ASSERT_OK(BISS_SetInterface(biss, GetParam(), ""));
    ASSERT_OK(BISS_WriteMasterParams(biss));
    ASSERT_OK(BISS_InitBissComm(biss));
    EXPECT_EQ(Cycle{biss}.registerDone, 0U);
}

// A host that polls until the access is done must not take the one before for the one that it queued.
TEST_P(Slave, TheCallThatQueuesAnAccessReportsNoEarlierOne) {
    sensor.registers[0x50] = 0x55;
    sensor.registers[0x51] = 0x66;
    biss.set(Com::scdRegisterAddress, 0x50);
    const int calls = callsOfAnAccess();
    ASSERT_LT(calls, 100);
    failTheFrameThatEndsAnAccess(calls);

    biss.set(Com::scdRegisterAddress, 0x51);
    Cycle cycle{biss, biss_api::scd_mode::withRegisterAccess};
    EXPECT_OK(cycle.result);
    EXPECT_EQ(cycle.registerDone, 0U);
    for (int call = 1; cycle.registerDone == 0 && call < 100; ++call) {
        cycle = Cycle{biss};
        ASSERT_OK(cycle.result);
    }
    EXPECT_EQ(cycle.registerDone, 1U);
    EXPECT_EQ(biss.get(Com::scdRegisterData), 0x66U);
}

TEST_P(Slave, ABadCrcIsNeverASuccess) {
    sensor.corruptCrc();
    EXPECT_EQ(Cycle{biss}.result, Result::commFailed);
    EXPECT_FAILURE(FrameRun(biss, 4).result, Result::commFailed, "Invalid CRC");
}

TEST_P(Slave, RegistersAndCommandsArrive) {
    const int written[] = {0x11, 0x22, 0x133};
    int read[3] = {};
    std::uint32_t count = 3;
    EXPECT_OK(BISS_WriteSlaveRegister(biss, 0, 0, 0x48, &count, written));
    EXPECT_THAT(sensor.registers.get(0x48, 3), ElementsAre(0x11, 0x22, 0x33));
    EXPECT_OK(BISS_ReadSlaveRegister(biss, 0, 0, 0x48, &count, read));
    EXPECT_THAT(read, ElementsAre(0x11, 0x22, 0x33));

    sensor.registers.refused = {0x48};
    EXPECT_EQ(BISS_ReadSlaveRegister(biss, 0, 0, 0x48, &count, read), Result::regError);
    EXPECT_EQ(count, 0U);

    EXPECT_OK(BISS_SendCommand(biss, 0, 2));
    EXPECT_THAT(sensor.control.commands, ElementsAre(sim::Command{0, 2}));

    EXPECT_OK(BISS_WriteMasterRegister(biss, 0xC8, 0x5A));
    EXPECT_EQ(bench.master().readRegister(0xC8), 0x5A);
    EXPECT_EQ(biss.output(BISS_ReadMasterRegister, 0xC8U), 0x5AU);
}

TEST_P(Slave, ARegisterIsAccessedAlongsideTheFrames) {
    sensor.moveTo(0xABCDEF);
    sensor.registers[0x50] = 0x77;
    biss.set(Com::scdRegisterAddress, 0x50);
    accessAlongsideFrames();
    EXPECT_EQ(biss.get(Com::scdRegisterData), 0x77U);

    biss.set(Com::scdRegisterWrite, 1);
    biss.set(Com::scdRegisterData, 0x3C);
    accessAlongsideFrames();
    EXPECT_EQ(sensor.registers[0x50], 0x3C);
}

TEST_P(Slave, TheEdsIsWrittenAndReadBack) {
    constexpr std::uint32_t edsLength = 1, profileBank = 18, multiturnCount = 81;
    biss.set(Com::edsStartBank, 3);
    EXPECT_OK(BISS_SetEdsParam(biss, edsLength, 2));
    EXPECT_OK(BISS_SetEdsParam(biss, profileBank, 7));
    EXPECT_OK(BISS_SetEdsParam(biss, multiturnCount, 0x01020304));
    ASSERT_OK(BISS_WriteEdsParams(biss, 0));
    EXPECT_EQ(sensor.registers[0x41], 3);
    EXPECT_EQ(sensor.registers.bank(3)[63], 2 + 7);
    EXPECT_EQ(sensor.registers.bank(7)[0x13], 4);

    EXPECT_OK(BISS_SetEdsParam(biss, multiturnCount, 0));
    biss.set(Com::edsStartBank, 0);
    ASSERT_OK(BISS_ReadEdsParams(biss, 0));
    EXPECT_EQ(biss.output(BISS_GetEdsParam, multiturnCount), 0x01020304U);
    EXPECT_EQ(biss.get(Com::edsStartBank), 3U);

    sensor.registers.stuck = {0};
    sensor.registers.bank(3)[0] = 0xEE;
    sensor.registers.writes.clear();
    EXPECT_EQ(BISS_WriteEdsParams(biss, 0), Result::verifyFailed);
    EXPECT_EQ(sensor.registers.writes.back().address, 0) << "nothing is written after the mismatch";
    EXPECT_EQ(BISS_ReadEdsParams(biss, 0), Result::invalidEdsCheckSum);

    sensor.registers.bank(3)[20] = 3;
    sensor.registers.sealBank(3);
    EXPECT_FAILURE(BISS_ReadEdsParams(biss, 0), Result::invalidEds, "Invalid BP-Bank-Address.");
}

/// A sensor that sends no CRC: only the master's error flag tells a frame that did not come from it.
class SlaveWithoutCrc : public OnBench {
protected:
    sim::Sensor& sensor = bench.add(std::vector{sim::Channel{24}});
};

ON_EVERY_ADAPTER(SlaveWithoutCrc);

// Where no slave answers, a master may keep the last frame in its data memory, or take what the line gives.
TEST_P(SlaveWithoutCrc, IsNeverReadWhileItDoesNotAnswer) {
    // The KV2 fails a run on a flagged frame in the driver already.
    const Result failedRun = GetParam() == 4 ? Result::commFailed : Result::timeout;
    for (const std::uint32_t polynomial : {0U, 1U}) {
        for (const bool keepsData : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "polynomial " << polynomial << (keepsData ? ", data kept" : ""));
            biss.set(0, Frame::length, 24);
            biss.set(0, Frame::crcPolynomial, polynomial);
            ASSERT_OK(BISS_WriteMasterParams(biss));
            bench.master().keepsDataWithoutAnswer = keepsData;
            sensor.present = true;
            sensor.moveTo(0x5A5A5A);
            const Cycle answered{biss};
            EXPECT_OK(answered.result);
            EXPECT_EQ(answered.low[0], 0x5A5A5AU);
            EXPECT_OK(FrameRun(biss, 3).result);

            sensor.present = false;
            EXPECT_EQ(Cycle{biss}.result, Result::commFailed);
            EXPECT_EQ(FrameRun(biss, 3).result, failedRun);
        }
    }
}

using SlaveOnUsb = Slave;
INSTANTIATE_TEST_SUITE_P(Interface, SlaveOnUsb, testing::Values(5U, 6U), testing::PrintToStringParamName());

// The ends of the run agree, but a number in between does not follow the one before.
TEST_P(SlaveOnUsb, AFrameNumberThatDoesNotFollowTheOneBeforeIsALostFrame) {
    sensor.stepPerFrame = 1;
    bench.usb().spoiltFrame = 5;  // The fifth that the driver keeps.
    bench.usb().spoiltFrameNumberBits = 0x4000;
    const FrameRun run{biss, 8};
    EXPECT_FAILURE(run.result, Result::usbDataLoss, "During the USB transfer 1 BiSS frames were lost");
    const std::uint32_t first = run.counters[0];
    EXPECT_THAT(run.counters, ElementsAre(first, first + 1, first + 2, first + 3, (first + 4) ^ 0x4000,
                                          first + 5, first + 6, first + 7));
    const std::uint32_t position = run.low[0];
    EXPECT_THAT(run.low, ElementsAre(position, position + 1, position + 2, position + 3, position + 4,
                                     position + 5, position + 6, position + 7));
}

TEST_P(SlaveOnUsb, LostFramesAreReportedWithTheDataThatCame) {
    sensor.stepPerFrame = 1;
    bench.usb().firstLostFrame = 3;  // The driver drops the first frame of a run.
    bench.usb().lostFrames = 3;
    const FrameRun run{biss, 4};
    EXPECT_FAILURE(run.result, Result::usbDataLoss, "During the USB transfer 3 BiSS frames were lost");
    const std::uint32_t first = run.low[0];
    EXPECT_THAT(run.low, ElementsAre(first, first + 1, first + 5, first + 6));
    EXPECT_EQ(run.counters[3] - run.counters[0], 6U);
}

using SlaveOnKv1u = Slave;
INSTANTIATE_TEST_SUITE_P(Interface, SlaveOnKv1u, testing::Values(4U), testing::PrintToStringParamName());

// A bit spoilt between the master and the FTDI chip, after the master has found the CRC good; the data of the
// longer channel leave no room in the master's channel for the CRC.
TEST_P(SlaveOnKv1u, ABitSpoiltBehindTheMastersCheckIsNeverDelivered) {
    for (const int bits : {24, 60}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        sensor.setChannels({sim::Channel{bits, 0x43}});
        biss.set(0, Frame::length, bits + 6);
        ASSERT_OK(BISS_WriteMasterParams(biss));
        const std::uint64_t position = 0x0ABC'DEF0'1234'5679 & sim::lowBits(bits);
        sensor.moveTo(position);
        bench.ftdi().spoilReads(0x00, 0x01);
        const Cycle cycle{biss};
        EXPECT_EQ(cycle.result, Result::commFailed);
        EXPECT_EQ(cycle.crcStatus, 0U);

        bench.ftdi().spoilReads(0x00, 0x01, 2);  // The first frame of a run is dropped.
        EXPECT_FAILURE(FrameRun(biss, 4).result, Result::commFailed, "Invalid CRC");

        const Cycle good{biss};
        EXPECT_OK(good.result);
        EXPECT_EQ(good.high[0], position >> 32);
        EXPECT_EQ(good.low[0], position & 0xFFFF'FFFF);
        EXPECT_EQ(good.crcStatus, 1U);
    }
}

}  // namespace
