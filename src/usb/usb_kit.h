#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

// Device lists, devices and pipes for the KV2U and KV3U adapters, over libusb loaded at run time.
namespace legacy {

enum class UsbStatus : std::uint32_t { ok = 0, timeout, noSuchDevice, failed };

/// Names one kind of adapter.
using InterfaceGuid = std::string_view;
inline constexpr InterfaceGuid kv2uGuid = "c765d1a7-4208-46be-8638-89a667e436e5";
inline constexpr InterfaceGuid kv3uGuid = "2fe572ea-ba55-46ce-bc1c-4faa1aa4f837";

inline constexpr std::size_t usbStringHeaderSize = 2;

struct UsbDeviceDescriptor {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint8_t serialNumberIndex = 0;  ///< 0 when the device has no serial number.
};

struct UsbConfiguration {
    std::uint8_t configurationIndex = 0;
    std::uint8_t interfaceIndex = 0;
    std::uint8_t alternateSetting = 0;
    std::size_t maxTransferSize = 0;
};

struct UsbDriverInfo {
    std::uint16_t driverVersion = 0;  ///< libusb's major number in the high byte, its minor in the low.
};

struct UsbPipeStatistics {
    std::chrono::milliseconds averagingInterval{};
    std::uint64_t bytesTransferred = 0;  ///< By `read` and `write`.
};

struct UsbSearch;
struct UsbConnection;

/// The present devices of one kind; empty when libusb cannot be loaded.
class UsbDeviceList {
public:
    explicit UsbDeviceList(InterfaceGuid guid);

private:
    friend class UsbDevice;

    std::shared_ptr<UsbSearch> search_;
};

/// One opened device. It is released when this object and all its pipes have closed.
class UsbDevice {
public:
    UsbStatus open(std::size_t number, const UsbDeviceList& list);
    void close() { connection_.reset(); }

    UsbStatus getDeviceDescriptor(UsbDeviceDescriptor& descriptor) const;

    /// The raw descriptor: two header bytes, then UTF-16 text.
    UsbStatus getStringDescriptor(std::span<std::uint8_t> buffer, std::size_t& size, std::uint8_t index,
                                  std::uint16_t languageId) const;
    bool isOperatingAtHighSpeed() const;
    UsbStatus setConfiguration(const UsbConfiguration& configuration);
    UsbStatus unconfigure();
    UsbStatus getDriverInfo(UsbDriverInfo& info) const;

private:
    friend class UsbPipe;

    std::shared_ptr<UsbConnection> connection_;
};

/// A read that is under way. Destroying it cancels the read.
class UsbPendingRead {
public:
    /// Fills the buffer; `size` receives the number of bytes that arrived. A time-out cancels the read.
    UsbStatus wait(std::size_t& size, std::chrono::milliseconds timeout);

private:
    friend class UsbPipe;
    struct Transfer;
    struct Cancel {
        void operator()(Transfer* transfer) const;
    };

    std::unique_ptr<Transfer, Cancel> transfer_;
};

/// One endpoint of a configured device.
class UsbPipe {
public:
    UsbStatus bind(const UsbDevice& device, std::uint8_t endpoint);
    void close() { connection_.reset(); }

    /// Starts the statistics afresh.
    UsbStatus setupStatistics(std::chrono::milliseconds averagingInterval);
    const UsbPipeStatistics& statistics() const { return statistics_; }

    /// `size` receives the number of bytes that arrived.
    UsbStatus read(std::span<std::uint8_t> buffer, std::size_t& size, std::chrono::milliseconds timeout);

    /// Succeeds only when all bytes were taken.
    UsbStatus write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout);

    /// Reads are served in the order of their submission. `buffer` is needed until the wait has ended.
    UsbStatus submitRead(std::span<std::uint8_t> buffer, UsbPendingRead& pending);

private:
    UsbStatus admit(std::size_t size) const;
    UsbStatus transfer(std::uint8_t* data, std::size_t capacity, std::size_t& size,
                       std::chrono::milliseconds timeout);

    std::shared_ptr<UsbConnection> connection_;
    std::uint8_t endpoint_ = 0;
    bool interruptEndpoint_ = false;
    UsbPipeStatistics statistics_;
};

}  // namespace legacy
