#include <gmock/gmock.h>

#include <chrono>
#include <stdexcept>

#include "platform/drivers.h"
#include "platform/timing.h"
#include "tests/support/bench.h"
#include "transport/libusb/lib_usb.h"

namespace {

using sim::Bytes;
using testing::ElementsAre;

Bytes counting(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    return bytes;
}

/// An open interrupt endpoint. The bench fails a test that frees a pending transfer, or leaves one behind.
class ThreadedTransfer : public testing::Test {
protected:
    static constexpr std::uint8_t endpoint = sim::UsbAdapter::inEndpoint;

    ThreadedTransfer() {
        binding->init(&context);
        handle = binding->openDeviceWithVidPid(context, platform::usbVendorId, 0x0003);
        binding->claimInterface(handle, 0);
    }

    ~ThreadedTransfer() override {
        binding->releaseInterface(handle, 0);
        binding->close(handle);
        binding->exit(context);
    }

    auto fill(std::uint32_t capacity, std::uint32_t chunkLength, double timeout = 1) {
        buffer.assign(capacity, 0);
        return binding->startAsyncInterruptTransfer(context, handle, endpoint, buffer.data(), capacity,
                                                    chunkLength, timeout, onChunk);
    }

    int readChunks(std::uint32_t count, unsigned timeoutMs = 1000) {
        buffer.assign(2 * count, 0);
        return binding->asyncInterruptTransfer(handle, context, endpoint, buffer, 2, count, timeoutMs);
    }

    support::Bench bench{sim::AdapterKind::kv2u};
    std::shared_ptr<comm::usb::LibUsbImp> binding = comm::usb::createLibUsbImp();
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;
    Bytes buffer;
    int chunks = 0;
    std::function<void()> onChunk = [this] { ++chunks; };
};

TEST_F(ThreadedTransfer, FillsTheBufferUpToItsReserveWithOrWithoutDeviceMemory) {
    for (const bool deviceMemory : {true, false}) {
        SCOPED_TRACE(deviceMemory);
        if (!deviceMemory) bench.world().failCall("libusb_dev_mem_alloc", 0);
        chunks = 0;
        bench.usb().send(counting(1536));
        const auto run = fill(2048, 256);
        EXPECT_TRUE(run.done && !run.error);
        EXPECT_EQ(run.received, 1536U);
        EXPECT_EQ(chunks, 6);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 1536), counting(1536));
    }
}

TEST_F(ThreadedTransfer, EndsSilentlyWhenAnotherChunkWouldNotFit) {
    bench.usb().send(counting(512));
    const auto run = fill(1000, 512);
    EXPECT_TRUE(run.done);
    EXPECT_EQ(run.received, 512U);
    EXPECT_EQ(chunks, 0);
}

TEST_F(ThreadedTransfer, GoesOnAfterTimeOutAndOverflowButNotAfterAnError) {
    bench.usb().readErrors = {LIBUSB_ERROR_TIMEOUT, LIBUSB_ERROR_OVERFLOW, LIBUSB_ERROR_PIPE};
    bench.usb().send(counting(100));
    // The calling thread may wait out one event time-out after another thread has taken the last chunk.
    const auto run = fill(4096, 512, 0.1);
    EXPECT_TRUE(run.error && !run.done);
    EXPECT_EQ(run.status, LIBUSB_TRANSFER_STALL);
    EXPECT_EQ(run.received, 100U);
    EXPECT_EQ(chunks, 3);
    EXPECT_EQ(bench.world().driverCalls("libusb_submit_transfer"), 4U);
}

TEST_F(ThreadedTransfer, ASilentEndpointEndsTheRunAfterItsTime) {
    const platform::Deadline runTime(std::chrono::milliseconds(3 * 11 + 100));
    const auto run = fill(1024, 512, 0.001);
    EXPECT_TRUE(runTime.passed());
    EXPECT_FALSE(run.error || run.done);
    EXPECT_EQ(run.received, 0U);
}

TEST_F(ThreadedTransfer, AFailedSubmissionEndsTheRunAtOnce) {
    // A run of 4096 bytes in chunks of 512, with a second for each, would wait (8 + 1) x 1010 + 100 ms.
    for (const std::uint32_t goodSubmissions : {0U, 1U}) {
        SCOPED_TRACE(goodSubmissions);
        chunks = 0;
        bench.usb().send(counting(512 * goodSubmissions));
        bench.world().failCall("libusb_submit_transfer", LIBUSB_ERROR_NO_DEVICE, 1, goodSubmissions);
        const platform::Deadline muchLessThanTheRunTime(std::chrono::seconds(2));
        const auto run = fill(4096, 512, 1);
        EXPECT_FALSE(muchLessThanTheRunTime.passed());
        EXPECT_TRUE(run.error && !run.done);
        EXPECT_EQ(run.status, LIBUSB_TRANSFER_ERROR);
        EXPECT_EQ(run.received, 512 * goodSubmissions);
        EXPECT_EQ(chunks, goodSubmissions);
    }
}

TEST_F(ThreadedTransfer, AFailingCallbackReachesTheCaller) {
    onChunk = [] { throw std::domain_error("refused"); };
    bench.usb().send(counting(10));
    EXPECT_THROW(fill(4096, 512), std::domain_error);
}

TEST_F(ThreadedTransfer, ReadsChunksInOrderAndRepeatsAFailedOne) {
    bench.usb().readErrors = {0, LIBUSB_ERROR_PIPE};
    bench.usb().send({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(readChunks(3), 0);
    EXPECT_THAT(buffer, ElementsAre(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(bench.usb().waitingBytes(), 2U);
}

TEST_F(ThreadedTransfer, AFailedLastChunkFailsTheRun) {
    bench.usb().send({1, 2});
    EXPECT_EQ(readChunks(2, 5), LIBUSB_ERROR_TIMEOUT);
    EXPECT_THAT(buffer, ElementsAre(1, 2, 0, 0));
}

TEST_F(ThreadedTransfer, AFailureOfLibUsbEndsTheChunkRun) {
    const std::pair<const char*, int> failures[] = {
        {"libusb_handle_events_completed", LIBUSB_ERROR_INTERRUPTED},
        {"libusb_submit_transfer", LIBUSB_ERROR_NO_DEVICE},
        {"libusb_alloc_transfer", LIBUSB_ERROR_NO_MEM},
    };
    for (const auto& [function, error] : failures) {
        bench.world().failCall(function, error);
        EXPECT_EQ(readChunks(3, 0), error) << function;
    }
    EXPECT_TRUE(fill(1024, 512).error);
}

TEST_F(ThreadedTransfer, ATransferThatCannotBeCancelledIsAwaited) {
    bench.world().failCall("libusb_handle_events_completed", LIBUSB_ERROR_IO);
    bench.world().failCall("libusb_cancel_transfer", LIBUSB_ERROR_IO);
    const platform::Deadline transferTimeout(std::chrono::milliseconds(700));
    EXPECT_EQ(readChunks(3, 700), LIBUSB_ERROR_IO);
    EXPECT_TRUE(transferTimeout.passed());
}

TEST_F(ThreadedTransfer, RefusesSizesThatWouldOverrunTheBuffer) {
    EXPECT_THROW(fill(511, 64), std::invalid_argument);
    EXPECT_THROW(fill(4096, 513), std::invalid_argument);
    EXPECT_THROW(fill(4096, 0), std::invalid_argument);
    EXPECT_THROW(readChunks(0), std::invalid_argument);
    buffer.resize(5);
    EXPECT_THROW(binding->asyncInterruptTransfer(handle, context, endpoint, buffer, 2, 3, 10),
                 std::invalid_argument);
}

TEST(ThreadedTransferFacade, RunsBothTransfersInItsOwnContext) {
    const support::Bench bench{sim::AdapterKind::kv2u};
    comm::usb::LibUsb libUsb;
    libusb_device_handle* handle = libUsb.openDeviceWithVidPid(platform::usbVendorId, 0x0003);
    libUsb.claimInterface(handle, 0);
    bench.usb().send(counting(64 + 3));
    Bytes buffer(576);
    EXPECT_EQ(libUsb.startAsyncInterruptTransfer(handle, 0x81, buffer.data(), 576, 32, 1, [] {}), 64U);
    buffer.resize(3);
    EXPECT_EQ(libUsb.asyncInterruptTransfer(handle, 0x81, buffer, 3, 1, 1000), 0);
    EXPECT_THAT(buffer, ElementsAre(64, 65, 66));
    libUsb.releaseInterface(handle, 0);
    libUsb.close(handle);
}

}  // namespace
