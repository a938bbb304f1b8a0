#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "platform/shared_library.h"

namespace legacy {

/// A D2XX status as the driver gives it, or one of the wrapper's own codes.
enum class FtdiStatus : std::uint32_t {
    ok = 0,
    notOpen = 1,
    invalidSetting = 6,
    streamFailed = 18,
    shortTransfer = 19,
    libraryMissing = 20,
};

/// The commands of the FTDI chip's serial engine.
namespace mpsse {

inline constexpr std::uint8_t clockBytesOut = 0x11;
inline constexpr std::uint8_t clockBytesOutAndIn = 0x35;
inline constexpr std::uint8_t setLowPins = 0x80;
inline constexpr std::uint8_t readLowPins = 0x81;
inline constexpr std::uint8_t setHighPins = 0x82;
inline constexpr std::uint8_t readHighPins = 0x83;
inline constexpr std::uint8_t loopbackOff = 0x85;
inline constexpr std::uint8_t setClockDivisor = 0x86;
inline constexpr std::uint8_t sendImmediate = 0x87;

}  // namespace mpsse

/// An FTDI chip behind the D2XX driver, with three queues in which MPSSE command streams are assembled.
class LegacyFtdiDevice {
public:
    enum class Setting : std::uint32_t {
        MpsseWriteCommand,
        MpsseReadCommand,
        PortValueL,
        PortDirL,
        PortValueH,
        PortDirH,
        FreqL,
        FreqH,
        ReadWriteTimeout,
        DriverVersion,
    };

    /// The general queue is rebuilt for every operation; the other two keep a ready-made stream.
    enum class Queue { general, retainedFirst, retainedSecond };

    LegacyFtdiDevice();

    static bool isLibraryPresent();
    FtdiStatus openByDescription(const std::string& description);
    FtdiStatus closeDevice();
    bool isOpen() const { return open_; }
    FtdiStatus initMpsse(std::uint8_t mode);
    FtdiStatus getDeviceInfo();
    FtdiStatus getBitMode(std::uint8_t& levels);

    FtdiStatus setSetting(Setting index, std::uint32_t value);
    FtdiStatus getSetting(Setting index, std::uint32_t& value) const;

    FtdiStatus readBytes(std::span<std::uint8_t> buffer);
    FtdiStatus writeBytes(std::span<const std::uint8_t> bytes);
    bool purgeReceive();
    bool purgeTransmit();

    void queueByte(std::uint8_t value, Queue queue);
    bool sendQueue(bool clearAfter, Queue queue);
    void discardQueue(Queue queue);
    bool isQueueStale(Queue queue) const;
    void setQueueStale(bool stale, Queue queue);

    FtdiStatus applyPins(bool sendNow, bool lowOnly);
    FtdiStatus setChipSelect(bool level, bool sendNow);
    FtdiStatus readPins();

    FtdiStatus mpsseWrite(std::span<const std::uint8_t> bytes, bool useChipSelect);

    /// Clocks the buffer out and replaces it by the answer.
    FtdiStatus mpsseRead(std::span<std::uint8_t> buffer, bool useChipSelect);

protected:
    static constexpr std::uint8_t chipSelectPin = 0x08;

    std::uint32_t& setting(Setting index) { return settings_[static_cast<std::size_t>(index)]; }
    std::uint8_t settingByte(Setting index) { return static_cast<std::uint8_t>(setting(index)); }
    void queueBytes(std::initializer_list<std::uint8_t> bytes, Queue queue);
    void discardQueues();
    FtdiStatus getQueueStatus(std::uint32_t& bytesWaiting);

private:
    static constexpr std::size_t queueCount = static_cast<std::size_t>(Queue::retainedSecond) + 1;
    static constexpr std::size_t settingCount = static_cast<std::size_t>(Setting::DriverVersion) + 1;

    struct CommandQueue {
        std::vector<std::uint8_t> bytes;
        bool stale = true;
    };

    /// Calls a driver function whose parameters have exactly the arguments' types.
    template <typename... Arguments>
    FtdiStatus call(const char* function, Arguments... arguments) const;

    /// The same for a function that works on the open device.
    template <typename... Arguments>
    FtdiStatus callOnDevice(const char* function, Arguments... arguments) const;

    CommandQueue& at(Queue queue) { return queues_[static_cast<std::size_t>(queue)]; }
    FtdiStatus sendAndPurge();
    bool sendTransfer(std::span<const std::uint8_t> bytes, bool answered, bool useChipSelect);

    platform::SharedLibrary library_;
    void* ftHandle_ = nullptr;
    std::array<CommandQueue, queueCount> queues_;
    bool open_ = false;
    std::array<std::uint32_t, settingCount> settings_{};
};

}  // namespace legacy
