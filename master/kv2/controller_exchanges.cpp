// Requests and their replies.

#include <algorithm>
#include <chrono>
#include <limits>
#include <new>

#include "master/kv2/kv2u_usb_controller.h"
#include "master/kv2/milliseconds.h"
#include "platform/timing.h"
#include "protocol/exceptions.h"

namespace biss::master::controller {
namespace {

using namespace kv2u_usb_controller;

// The most registers in one request: 50 of them go out as packages of 24, 24 and 2.
constexpr std::size_t registersPerPackage = 24;
constexpr int readAttempts = 10;
constexpr std::chrono::milliseconds replyLimit(101);
/// A sensor is read with a write and a read, and either may get a reply that is owed from before.
constexpr int exchangesInDoubtAfterFailure = 2;

/// Calls `exchange` for each part of `items` that fits a package, and merges the replies.
template <typename Item, typename Exchange>
chip::RegisterMap inPackages(std::span<const Item> items, Exchange exchange) {
    // An empty list also takes this path, so an empty write still makes one exchange, whose reply
    // holds the status register.
    if (items.size() <= registersPerPackage) return exchange(items);
    chip::RegisterMap merged;
    while (!items.empty()) {
        const auto part = items.first(std::min(items.size(), registersPerPackage));
        for (const auto [address, value] : exchange(part)) merged.insert(address, value);
        items = items.subspan(part.size());
    }
    return merged;
}

}  // namespace

// Runs one public exchange. On a communication failure it arms `exchangesInDoubt_`, which makes
// the next exchanges look for late replies in dropSurplusReplies, and passes the exception on.
// Other exceptions, such as std::bad_alloc, go through without a mark.
template <typename Exchange>
auto Kv2uUsbController::notingFailure(Exchange exchange) {
    try {
        return exchange();
    } catch (const communication_interface::Exception&) {
        // Bytes that two exchanges could not complete are noise, behind which replies would pile up.
        if (exchangesInDoubt_ > 0) inputFill_ = 0;
        exchangesInDoubt_ = exchangesInDoubtAfterFailure;
        ++failedExchanges_;
        throw;
    }
}

// Unlike a read, a write is not repeated when a surplus reply turns up, since its registers have
// been sent already.
chip::RegisterMap Kv2uUsbController::writeRegisters(const chip::RegisterMap& registers) {
    return notingFailure([&] {
        return inPackages(Pairs(registers), [this](Pairs pairs) {
            chip::RegisterMap reply = writeRegisterPackage(pairs);
            dropSurplusReplies();
            return reply;
        });
    });
}

chip::RegisterMap Kv2uUsbController::readRegisters(const std::vector<std::uint8_t>& addresses) {
    return notingFailure([&] {
        return inPackages(ByteView(addresses), [this](ByteView part) {
            const Bytes wanted(part.begin(), part.end());
            chip::RegisterMap reply = readRegisterPackage(wanted);
            // A surplus means that the reply just taken may belong to an earlier request, so the
            // read is made again once the input is empty.
            if (dropSurplusReplies()) reply = readRegisterPackage(wanted);
            return reply;
        });
    });
}

chip::RegisterMap Kv2uUsbController::writeRegisterPackage(Pairs pairs) {
    writeToAdapter(writeRequest(header_, pairs), exchangeTimeoutMs);
    // A request that names the status register has it answered in its own pair.
    const bool namesStatus =
        std::ranges::any_of(pairs, [](auto pair) { return pair.address == statusRegister; });
    // The status register comes as an extra pair unless it was named: writing three other
    // registers expects four pairs, and writing two others plus the status register expects three.
    return readPackageFromAdapter(BissControlMode::registerWrite, pairs.size() + (namesStatus ? 0 : 1));
}

// The status register is left out of the request because the reply holds it anyway. {0x80, 0xF0}
// thus asks for one register and expects two pairs, and {0xF0} alone sends no address and expects
// one.
chip::RegisterMap Kv2uUsbController::readRegisterPackage(const std::vector<std::uint8_t>& addresses) {
    Bytes requested = addresses;
    std::erase(requested, statusRegister);
    writeToAdapter(readRequest(header_, BissControlMode::registerRead, requested), exchangeTimeoutMs);
    for (int attempt = 0; attempt < readAttempts; ++attempt) {
        chip::RegisterMap reply = readPackageFromAdapter(BissControlMode::registerRead, requested.size() + 1);
        // A reply of the right shape may still answer an earlier request for other registers; the
        // first address tells them apart, and a stranger is dropped in favour of the next reply.
        if (reply.contains(addresses.at(0))) return reply;
    }
    throw exception::CommunicationFailed("adapter communication error: Requested package lost.");
}

// Installs a handler for the wanted reply, then reads until scanPackages has passed it a complete
// one. Packages of another mode or pair count are left to scanPackages to discard.
chip::RegisterMap Kv2uUsbController::readPackageFromAdapter(BissControlMode mode, std::size_t pairCount) {
    chip::RegisterMap image;
    bool done = false;
    // Returns 0 for a package that is not its own, -1 for its own while bytes are missing, and the
    // size once it is used up.
    packageHandlers_ = {std::make_shared<PackageHandler>([&](ByteView bytes) -> std::int32_t {
        const Reply reply(bytes);
        if (!reply.answers(mode, pairCount)) return 0;
        if (!reply.isComplete()) return -1;
        reply.requireEndMarker();
        reply.addTo(image);
        done = true;
        return static_cast<std::int32_t>(reply.size());
    })};
    const auto removeHandler = [](auto* handlers) { handlers->clear(); };
    // The handler refers to local variables, so it must be gone before they are, also when a read
    // throws. The pointer owns nothing and serves only to run `removeHandler`.
    const std::unique_ptr<decltype(packageHandlers_), decltype(removeHandler)> guard(&packageHandlers_);

    // Ends the wait when other packages keep coming. It is looked at only between reads, so a read
    // under way is not cut short.
    const platform::Deadline deadline(replyLimit);
    do {
        readFromAdapter(exchangeTimeoutMs);
        if (done) return image;
    } while (!deadline.passed());
    throw exception::Timeout();
}

// Returns how many bytes are dealt with; the caller keeps the rest for the next read. A nonzero
// result of findPackageStart is skipped as bytes in front of a package. Each pass either takes
// bytes or stops, so the loop ends.
std::size_t Kv2uUsbController::scanPackages(ByteView bytes) {
    ByteView rest = bytes;
    while (rest.size() >= shortHeaderSize) {
        std::size_t taken = findPackageStart(rest);
        if (taken == 0) taken = offerPackage(rest);
        if (taken == 0) break;
        rest = rest.subspan(taken);
    }
    return bytes.size() - rest.size();
}

// Returns 0 when more bytes are needed. A handler's -1 becomes 0 here, which keeps the unfinished
// package in the buffer, while its 0 lets the next handler try. A complete package that no handler
// wants is used up, or it would block those behind it.
std::size_t Kv2uUsbController::offerPackage(ByteView bytes) {
    for (const auto& handler : packageHandlers_) {
        if (const std::int32_t taken = (*handler)(bytes)) return static_cast<std::size_t>(std::max(taken, 0));
    }
    const Reply unwanted(bytes);
    return unwanted.isComplete() ? unwanted.size() : 0;
}

FrameRun Kv2uUsbController::readPackagesFromAdapter(const std::vector<std::uint8_t>& addresses,
                                                    std::uint32_t count, double period,
                                                    std::uint32_t extraMs) {
    return notingFailure([&] { return readFrameRun(addresses, count, period, extraMs); });
}

FrameRun Kv2uUsbController::readFrameRun(const std::vector<std::uint8_t>& addresses, std::uint32_t count,
                                         double period, std::uint32_t extraMs) {
    const FrameRunLayout layout(addresses);
    writeToAdapter(readRequest(header_, BissControlMode::frameRun, layout.addresses), exchangeTimeoutMs);

    // Rounds up to whole packets: with 5 replies per packet and a count of 12, (12 + 4) / 5 gives
    // 3 packets, with room for 15 replies. The 64-bit arithmetic keeps a large count from wrapping
    // around.
    const std::uint64_t repliesPerPacket = usbPacketSize / layout.replySize;
    const std::uint64_t packets = (count + repliesPerPacket - 1) / repliesPerPacket;
    // The last term is a spare packet, which receiveFrameRun does not wait for.
    const std::uint64_t size = frameRunLeadIn + packets * repliesPerPacket * layout.replySize + usbPacketSize;
    // The whole run is one transfer, whose length libusb takes as an int.
    if (size > std::numeric_limits<int>::max()) throw std::bad_alloc();
    // The period is in seconds and the limit in milliseconds: 5 replies per packet at 0.001 s add
    // 5 ms to `extraMs` and the usual limit.
    const std::uint32_t timeoutMs = wholeMilliseconds(
        extraMs + static_cast<double>(repliesPerPacket) * period * millisecondsPerSecond + exchangeTimeoutMs);

    FrameRun images(receiveFrameRun(static_cast<std::size_t>(size), timeoutMs), layout.pairCount, count);
    if (images.size() < count) throw exception::CommunicationFailed("adapter communication error");
    return images;
}

// Each attempt fills the buffer from its start, so `received` is the size of the last transfer and
// not a sum. After ten short attempts the last one is returned as it is, and the count of images
// in readFrameRun decides. `size` must be at least one packet, or the subtraction would wrap
// around.
Bytes Kv2uUsbController::receiveFrameRun(std::size_t size, unsigned timeoutMs) {
    Bytes buffer(size);
    std::size_t received = 0;
    for (int attempt = 0; attempt < readAttempts && received < size - usbPacketSize; ++attempt) {
        int transferred = 0;
        const int result = transferIn(buffer, transferred, timeoutMs);
        received = receivedSize(result, transferred, size);
    }
    buffer.resize(received);
    return buffer;
}

}  // namespace biss::master::controller
