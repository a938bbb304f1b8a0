#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/timing.h"
#include "protocol/exceptions.h"
#include "transport/ftdi/ftdi.h"
#include "transport/ftdi/mpsse_commands.h"

namespace usb {

/// The KV1U adapter's FTDI chip in MPSSE mode: its GPIO bytes, a queue of commands and their replies.
class FtdiMPSSE {
public:
    using Bytes = mpsse::Bytes;

    /// The host's copy of eight GPIO lines.
    struct GpioByte {
        std::uint8_t value = 0;
        std::uint8_t direction = 0;  ///< A set bit is an output.
        std::uint8_t lastRead = 0;
    };

    /// A time made of `bitCount` clock periods at `divisor`; a count of 0 is no time at all.
    struct ClockedPause {
        std::int32_t bitCount = 0;
        std::uint16_t divisor = 0;

        bool operator==(const ClockedPause&) const = default;
    };

    static constexpr std::uint32_t readTimeoutMilliseconds = 100;
    static constexpr std::uint32_t writeTimeoutMilliseconds = 100;

    /// Loads the driver library, opens the adapter and switches it into MPSSE mode.
    FtdiMPSSE();

    void queueCommand(Bytes command, std::uint32_t replyLength);
    void queueCommandBytes(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t replyLength,
                           bool sendNow);

    /// Writes the queue in few writes. The queue is empty afterwards, also after a failure.
    void flush();

    /// The same, but reads the replies on the way, so that long packages cannot fill the chip's buffer.
    /// `duration` is how long the queued commands keep the chip busy.
    void flushInChunks(std::chrono::duration<double> duration = {});

    /// Writes at once, past the queue; fails with usb::exception::CommunicationFailed.
    void write(std::span<const std::uint8_t> bytes);

    /// The same, but only says whether all bytes were taken.
    bool tryWrite(std::span<const std::uint8_t> bytes);

    /// Moves what the chip has ready into the reply buffer, waiting up to half a second for the first byte.
    void collectResponses();

    /// Reads up to `count` bytes into the reply buffer with one blocking read.
    void readExact(std::uint32_t count);

    /// The next `count` reply bytes.
    Bytes readResponse(std::uint32_t count);

    /// The same where no more are owed: a byte beyond them shows that these are not the replies either.
    /// A count of 0 reads nothing and leaves waiting replies alone.
    Bytes readLastResponse(std::uint32_t count);

    Bytes takeResponses();
    void purgeReceiveBuffer();

    /// Drops what a failed exchange left behind, which would pass for the replies to later commands.
    /// Every write of this class starts with it.
    void dropStaleReplies();

    std::uint32_t failedExchanges() const { return failedExchanges_; }

    /// Resets the chip. All lines are inputs afterwards, and the clock divisor has to be sent again.
    void reset();

    /// The version texts are "-" when the driver gives none.
    std::string driverVersion();
    static std::string libraryVersion();
    std::string serialNumber();

    /// The one to eight clock periods that come nearest to a time.
    static ClockedPause bestClockDivisor(double seconds);
    static double divisorToFrequency(std::uint16_t divisor);

    /// The number of base clock periods in one period of `hertz`, which is one more than its divisor.
    static std::uint16_t ticksPerPeriod(double hertz);

    GpioByte& lowGpio() { return lowGpio_; }
    GpioByte& highGpio() { return highGpio_; }

    /// Refreshes `lastRead` of both GPIO bytes. No other reply may be owed.
    void readGpio();

    Ftdi& binding() { return binding_; }

    /// The failure for a driver status, which the text shows signed or unsigned as it is given.
    static communication_interface::Exception driverError(std::int64_t status);

private:
    struct Command {
        Bytes bytes;
        std::uint32_t replyLength;
        bool sendNow;  ///< `flush` has the chip send its reply at once.
    };

    void open();
    void enterMpsseMode();
    void drain();
    void readPending(const platform::Deadline& deadline);
    void abandonWait();
    std::uint32_t bytesWaiting();
    std::uint32_t readAndAppend(Bytes& buffer, std::uint32_t count);
    std::uint32_t waitForBytes(std::uint32_t count);

    template <typename Failure>
    [[noreturn]] void abandonExchange(const Failure& failure);

    Ftdi binding_;
    GpioByte lowGpio_;
    GpioByte highGpio_;
    std::vector<Command> commands_;
    std::uint32_t pending_ = 0;  ///< Reply bytes of written commands that nothing has fetched yet.
    Bytes replyBuffer_;
    bool repliesStale_ = false;
    std::uint32_t failedExchanges_ = 0;
};

}  // namespace usb
