#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "master/kv2/controller_interface.h"
#include "master/kv2/package.h"

namespace comm::usb {
class LibUsb;
}

namespace biss::master::controller {

class AdapterDevice;

/// Exchanges register packages with a KV2U or KV3U adapter over its two USB endpoints.
class Kv2uUsbController final : public Kv2::ControllerInterface {
public:
    using BissControlMode = kv2u_usb_controller::BissControlMode;
    using ByteView = kv2u_usb_controller::ByteView;

    static constexpr std::uint16_t kv2uProductId = 0x0003;
    static constexpr std::uint16_t kv3uProductId = 0x3101;

    /// Opens the first adapter with these ids whose serial number ends in `serial`, and sends it nothing.
    /// Fails with a usb::exception or dynamic_library class, or std::runtime_error for an unusable libusb.
    Kv2uUsbController(std::uint16_t vendorId, std::uint16_t productId, const std::string& serial);
    ~Kv2uUsbController() override;
    Kv2uUsbController(const Kv2uUsbController&) = delete;
    Kv2uUsbController& operator=(const Kv2uUsbController&) = delete;

    /// For instance "libusb1.0.21".
    static std::string libUsbVersion();

    int resetAdapter() override;
    int flushAdapterInput() override;
    chip::RegisterMap writeRegisters(const chip::RegisterMap& registers) override;
    chip::RegisterMap readRegisters(const std::vector<std::uint8_t>& addresses) override;
    FrameRun readPackagesFromAdapter(const std::vector<std::uint8_t>& addresses, std::uint32_t count,
                                     double period, std::uint32_t extraMs) override;
    void setLineMode(std::uint8_t mode) override { header_.lineMode = mode; }
    std::uint8_t lineMode() const override { return header_.lineMode; }
    std::string serialNumber() const override { return serialNumber_; }
    void reconnect() override;

    std::uint32_t failedExchanges() const { return failedExchanges_; }

    /// Sends one package; after a time-out once more, over a new connection.
    void writeToAdapter(ByteView package, unsigned timeoutMs);

    /// Reads at most `byteLimit` bytes a transfer and scans them; returns the number of bytes scanned.
    std::size_t readFromAdapter(unsigned timeoutMs, std::size_t byteLimit = inputBufferSize);

    /// Waits for the reply of this mode and size; all others are dropped.
    chip::RegisterMap readPackageFromAdapter(BissControlMode mode, std::size_t pairCount);

private:
    /// Gives the size of a package that it takes, 0 for another's, and less while it is incomplete.
    using PackageHandler = std::function<std::int32_t(ByteView)>;

    static constexpr std::size_t inputBufferSize = 1024;
    static constexpr unsigned exchangeTimeoutMs = 100;

    /// Null when there is no such adapter.
    std::unique_ptr<AdapterDevice> findDevice(const std::string& serial);
    std::unique_ptr<AdapterDevice> requireDevice(const std::string& serial);
    /// The device stays open when only its claim fails.
    void reopen();
    /// As `reconnect`, but another time-out is final.
    void reconnectAfterTimeout();

    bool inIsInterrupt() const;
    bool inIsBulk() const;
    bool outIsInterrupt() const;
    bool outIsBulk() const;
    int transferOut(ByteView bytes, int& transferred, unsigned timeoutMs);
    int transferIn(std::span<std::uint8_t> buffer, int& transferred, unsigned timeoutMs);
    int transfer(bool isBulk, std::uint8_t endpoint, std::span<std::uint8_t> data, int& transferred,
                 unsigned timeoutMs);
    void checkTransferResult(int result) const;
    void checkWriteResult(int result, int transferred, std::size_t size) const;
    std::size_t receivedSize(int result, int transferred, std::size_t bufferSize) const;
    void drainInput();
    /// Whether more came behind a reply, which was then an earlier request's. Looks only after a failure.
    bool dropSurplusReplies();

    std::size_t scanPackages(ByteView bytes);
    /// The size of the package, whether a handler takes it or it is dropped; 0 while it is incomplete.
    std::size_t offerPackage(ByteView bytes);
    template <typename Exchange>
    auto notingFailure(Exchange exchange);
    chip::RegisterMap writeRegisterPackage(kv2u_usb_controller::Pairs pairs);
    chip::RegisterMap readRegisterPackage(const std::vector<std::uint8_t>& addresses);
    FrameRun readFrameRun(const std::vector<std::uint8_t>& addresses, std::uint32_t count, double period,
                          std::uint32_t extraMs);
    kv2u_usb_controller::Bytes receiveFrameRun(std::size_t size, unsigned timeoutMs);

    std::uint16_t vendorId_;
    std::uint16_t productId_;
    std::unique_ptr<comm::usb::LibUsb> libUsb_;
    std::unique_ptr<AdapterDevice> device_;  ///< Null when a reconnect has left it closed.
    std::string serialNumber_;
    kv2u_usb_controller::HeaderSettings header_;
    std::array<std::uint8_t, inputBufferSize> inputBuffer_{};
    std::size_t inputFill_ = 0;
    std::uint32_t failedExchanges_ = 0;
    int exchangesInDoubt_ = 0;
    std::vector<std::shared_ptr<PackageHandler>> packageHandlers_;
    std::uint8_t inTransferType_ = 0;
    std::uint8_t outTransferType_ = 0;
};

}  // namespace biss::master::controller
