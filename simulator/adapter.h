#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "simulator/line.h"
#include "simulator/master.h"

namespace sim {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

/// The last three are the parallel-port adapter with its two strobed protocols and its serial one.
enum class AdapterKind { kv1u, kv2u, kv3u, portA, portB, portSerial };

/// A master chip with its sensor line, behind some link to the PC.
/// Public fields steer it: set them between driver calls. The operations may be called at any time.
class Adapter {
public:
    explicit Adapter(AdapterKind kind);
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;
    virtual ~Adapter();

    AdapterKind kind() const { return kind_; }
    Line& line() { return line_; }
    Master& master() { return *master_; }

    void unplug();
    /// Adapter and master start afresh, the sensors keep their state, and handles from before stay dead.
    void replug();
    bool plugged() const { return plugged_; }
    /// Changes with every `replug`.
    int connection() const { return connection_; }

    /// Reads the status as somebody who waits for a frame: an automatic sequence moves on by one.
    std::uint8_t pollStatus();

protected:
    virtual void powerUp() = 0;

private:
    AdapterKind kind_;
    Line line_;
    std::unique_ptr<Master> master_;
    bool plugged_ = true;
    int connection_ = 0;
};

/// An adapter that exchanges blocks of bytes with the PC, with the faults that such a link can have.
class StreamAdapter : public Adapter {
public:
    struct Transfer {
        int error = 0;  ///< In the driver's own numbers.
        std::size_t size = 0;
    };

    using Adapter::Adapter;

    /// Sends these bytes unasked, behind whatever is waiting: noise, a stale reply, data for a test to read.
    void send(Bytes bytes);
    /// The next reply is replaced by these bytes, or left out if there are none. Scripts queue up.
    void scriptReply(Bytes bytes);

    /// May change each reply, and each block of a frame run, before it is sent.
    std::function<void(Bytes&)> alterReply;
    /// Requests are carried out but not answered.
    bool silent = false;
    /// When not empty, the adapter sends nothing but these bytes, over and over.
    Bytes endless;
    /// A write takes no more bytes than this.
    std::size_t writeLimit = unlimited;
    /// A read brings no more bytes than this; the rest stays for the next one.
    std::size_t readLimit = unlimited;
    /// The driver's results for the next writes and reads, one each; 0 lets a transfer pass.
    std::deque<int> writeErrors;
    std::deque<int> readErrors;

    // The driver's side.
    Transfer write(std::span<const std::uint8_t> bytes);
    /// Takes the next of `readErrors`; 0 when there is none.
    int takeReadError();
    std::size_t read(std::span<std::uint8_t> buffer);
    std::size_t waitingBytes() const;
    void discardWaiting() { waiting_.clear(); }

protected:
    /// `cut` tells that the PC meant to write more.
    virtual void receive(std::span<const std::uint8_t> bytes, bool cut) = 0;
    virtual std::size_t transmit(std::span<std::uint8_t> buffer) = 0;

    void reply(Bytes bytes);
    bool nextReplyScripted() const { return !script_.empty(); }
    /// Moves bytes of the oldest waiting block into the buffer; 0 when nothing waits.
    std::size_t takeBlock(std::span<std::uint8_t> buffer);

private:
    std::size_t repeatEndless(std::span<std::uint8_t> buffer);

    std::deque<Bytes> waiting_;
    std::deque<Bytes> script_;
    std::size_t endlessPosition_ = 0;
};

}  // namespace sim
