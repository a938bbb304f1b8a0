/*
 * Answers request packages from the PC with packages of register values, and streams automatic
 * frames during a run. receive() checks a request, ends any run and then either replies at once or
 * sets up run_. transmit() serves waiting replies first and after that the run, whose frames are
 * produced by fillBlock() as the PC reads them. appendPackage() builds replies and run frames
 * alike and reads the registers at that moment, so its place relative to the writes decides which
 * values the PC sees.
 */
#include "simulator/usb_adapter.h"

#include <algorithm>
#include <utility>

#include "simulator/world.h"

namespace sim {
namespace {

constexpr std::uint16_t kv2uProductId = 0x0003;
constexpr std::uint16_t kv3uProductId = 0x3101;

// A package: length, 0, mode and header bits, flags, (frame number,) address and value pairs, end marker.
constexpr std::size_t headerSize = 4;
constexpr std::size_t frameNumberSize = 4;
constexpr std::size_t endMarkerSize = 4;
constexpr std::uint8_t endMarkerByte = 0xFF;
constexpr std::uint8_t longHeaderBit = 0x02;

constexpr std::uint8_t readMode = 0x1;
constexpr std::uint8_t writeMode = 0x2;
constexpr std::uint8_t readRunMode = 0x9;
constexpr std::uint8_t writeRunMode = 0xA;

// Haldrik sets the first two flags and TPZ7LX_interface does not, and only Haldrik awaits confirmations.
constexpr std::uint8_t confirmFlags = 0x06;
constexpr std::uint8_t restartFlag = 0x20;
constexpr std::uint8_t ttlFlag = 0x80;

constexpr std::uint8_t frameInstructions = 0x1F;
/// How often the adapter looks at a busy master before it leaves the confirmation out.
constexpr int confirmationPolls = 100;

constexpr std::size_t blockSize = 512;
/// A read run begins with what its two endpoint buffers held before.
constexpr std::size_t staleSize = 2 * blockSize;
constexpr std::uint8_t staleValue = 0xEE;

bool wellFormed(std::span<const std::uint8_t> bytes) {
    // The size test comes first because the subtraction and last() below need at least eight
    // bytes. A request with one pair has 10 bytes and starts with 2.
    if (bytes.size() < headerSize + endMarkerSize || bytes.size() % 2 != 0) return false;
    return bytes[0] == bytes.size() - headerSize - endMarkerSize &&
           std::ranges::all_of(bytes.last(endMarkerSize), [](auto byte) { return byte == endMarkerByte; });
}

std::size_t runPackageSize(const Bytes& addresses) {
    return headerSize + frameNumberSize + 2 * addresses.size() + endMarkerSize;
}

/// Packages that look like frames of the run but hold no frame's data.
Bytes staleBlocks(Bytes package) {
    // The values alone are overwritten, at every second byte from offset 9; addresses, header and
    // end marker stay plausible.
    for (auto i = headerSize + frameNumberSize + 1; i < package.size() - endMarkerSize; i += 2) {
        package[i] = staleValue;
    }
    Bytes blocks(staleSize);
    // The package is repeated without regard to block ends, so the last copy can be cut off:
    // 14-byte packages fit 73 times into 1024 bytes and leave 2 bytes of another.
    for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i] = package[i % package.size()];
    return blocks;
}

}  // namespace

/// A well-formed package from the PC.
struct UsbAdapter::Request {
    // A view, not a copy: the request must not outlive the received bytes. The accessors rely on
    // wellFormed() having passed.
    std::span<const std::uint8_t> bytes;

    std::uint8_t mode() const { return bytes[2] >> 4; }
    bool has(std::uint8_t flags) const { return (bytes[3] & flags) == flags; }
    std::size_t pairCount() const { return bytes[0] / 2; }
    std::uint8_t address(std::size_t pair) const { return bytes[headerSize + 2 * pair]; }
    std::uint8_t value(std::size_t pair) const { return bytes[headerSize + 2 * pair + 1]; }

    bool startsFrame() const {
        return pairCount() > 0 && address(0) == reg::instruction && (value(0) & frameInstructions) != 0;
    }

    /// The status leads every reply and stands for a status pair of the request. Haldrik finds its values by
    /// their place, so there only a first pair can be stood for.
    Bytes replyAddresses() const {
        Bytes addresses{reg::status};
        for (std::size_t pair = 0; pair < pairCount(); ++pair) {
            // For a request of instruction, status and one more register, the reply holds status,
            // instruction and that register; with the confirm flags it keeps the second status
            // between the last two.
            const bool keepsPlace = pair > 0 && has(confirmFlags);
            if (address(pair) != reg::status || keepsPlace) addresses.push_back(address(pair));
        }
        return addresses;
    }
};

UsbAdapter::UsbAdapter(AdapterKind kind)
    : StreamAdapter(kind),
      vendorId(TPZ_USB_VENDOR_ID),
      productId(kind == AdapterKind::kv2u ? kv2uProductId : kv3uProductId),
      serialNumber(kind == AdapterKind::kv2u ? "KV2U0001" : "KV3U0001"),
      inType(kind == AdapterKind::kv2u ? EndpointType::interrupt : EndpointType::bulk),
      outType(inType) {}

void UsbAdapter::powerUp() {
    discardWaiting();
    run_.reset();
    alternateSetting = 0;
    ttlLevels_ = false;
}

void UsbAdapter::receive(std::span<const std::uint8_t> bytes, bool cut) {
    if (cut) return;
    if (!wellFormed(bytes)) return world().reportMisuse("malformed USB request");

    const Request request{bytes};
    // Any well-formed request ends a run in progress, whereas a cut or malformed one leaves it
    // going.
    run_.reset();
    ttlLevels_ = request.has(ttlFlag);
    // Must happen before the request is handled, or its own reply would be thrown away too.
    if (request.has(restartFlag)) discardWaiting();

    switch (request.mode()) {
        case readMode: return answer(request);
        case writeMode: return answerWrite(request);
        case readRunMode: return startRun(request);
        // The pairs are written before the run is set up, since they can hold settings that its
        // frames depend on.
        case writeRunMode: writePairs(request); return startRun(request);
        default: return world().reportMisuse("USB request of unknown mode " + std::to_string(request.mode()));
    }
}

void UsbAdapter::writePairs(const Request& request) {
    for (std::size_t pair = 0; pair < request.pairCount(); ++pair) {
        master().writeRegister(request.address(pair), request.value(pair));
    }
}

void UsbAdapter::answer(const Request& request) {
    Bytes package;
    appendPackage(package, request.mode(), request.replyAddresses());
    reply(std::move(package));
}

void UsbAdapter::answerWrite(const Request& request) {
    if (!request.has(confirmFlags) || !request.startsFrame() || confirmation == Confirmation::atOnce) {
        writePairs(request);
        return answer(request);
    }

    // The busy reply is built before the writes and so shows the registers as they were, apart
    // from two patched values. The status comes first in the reply, which puts its value at offset
    // 5; the instruction follows, with its value at offset 7.
    Bytes busy;
    appendPackage(busy, request.mode(), request.replyAddresses());
    busy.at(headerSize + 1) &= ~reg::endOfTransmission;
    busy.at(headerSize + 3) = request.value(0);
    reply(std::move(busy));

    writePairs(request);
    bool ended = false;
    for (int poll = 0; poll < confirmationPolls && !ended; ++poll) {
        // Once automatic frames are on, the wait ends without the end-of-transmission bit. If
        // neither shows up within the polls, no second reply is sent.
        ended = (master().status() & reg::endOfTransmission) != 0 || master().automaticFramesOn();
    }
    if (ended && confirmation == Confirmation::secondReply) answer(request);
}

void UsbAdapter::startRun(const Request& request) {
    if (nextReplyScripted()) return reply({});

    run_ = Run{.mode = request.mode(), .addresses = request.replyAddresses()};
    if (request.mode() == readRunMode) {
        // Frame number 0 is passed to get the longer header, so the stale package has the same
        // layout as the run's frames. A write run starts with an empty block instead, and its
        // first read goes straight to fillBlock().
        appendPackage(run_->block, run_->mode, run_->addresses, 0);
        run_->block = staleBlocks(std::move(run_->block));
    }
}

bool UsbAdapter::fillBlock(Run& run) {
    run.block.clear();
    run.blockPosition = 0;
    // A block takes whole packages only. With two addresses a package has 16 bytes and 32 of them
    // fill the 512 bytes; with one address it has 14 bytes and the block ends at 504. The room is
    // tested before frames are dropped below, so the loss is not repeated when a block is full.
    while (run.block.size() + runPackageSize(run.addresses) <= blockSize && run.framesSent < runLength) {
        if (run.framesSent == firstLostFrame) {
            for (std::size_t i = 0; i < lostFrames; ++i) master().runAutomaticFrame();
        }
        // When the master runs no frame, the block goes out with what it has; an empty one makes
        // the function return false.
        if (!master().runAutomaticFrame()) break;
        const std::uint32_t spoilt = run.framesSent == spoiltFrame ? spoiltFrameNumberBits : 0;
        appendPackage(run.block, run.mode, run.addresses, master().frameCount() ^ spoilt);
        ++run.framesSent;
    }
    if (alterReply && !run.block.empty()) alterReply(run.block);
    return !run.block.empty();
}

std::size_t UsbAdapter::transmit(std::span<std::uint8_t> buffer) {
    // Replies that still wait go out before any data of the run.
    if (const std::size_t count = takeBlock(buffer); count > 0) return count;
    if (!run_ || silent) return 0;

    Run& run = *run_;
    std::size_t filled = 0;
    // A new block is filled only after the current one is used up, so a block larger than the
    // buffer continues in the next read.
    while (filled < buffer.size() && (run.blockPosition < run.block.size() || fillBlock(run))) {
        const std::size_t count = std::min(buffer.size() - filled, run.block.size() - run.blockPosition);
        std::copy_n(run.block.begin() + run.blockPosition, count, buffer.begin() + filled);
        run.blockPosition += count;
        // A read run with full 512-byte blocks goes on filling the buffer, while one with 504-byte
        // blocks ends the read after the first. The stale data is exactly two blocks long, so real
        // frames can follow it in the same read.
        filled += count;
        // A short packet ends a USB transfer, and a write run closes each of its blocks.
        if (run.block.size() % blockSize != 0 || run.mode == writeRunMode) break;
    }
    return filled;
}

void UsbAdapter::appendPackage(Bytes& out, std::uint8_t mode, const Bytes& addresses,
                               std::optional<std::uint32_t> frameNumber) {
    // A reply's length byte is one less than the bytes its pairs take: three addresses give 5. The
    // longest request has 127 pairs, and with the status in front its reply gives 255, which still
    // fits.
    out.push_back(static_cast<std::uint8_t>(2 * addresses.size() - 1));
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(mode << 4 | (frameNumber ? longHeaderBit : 0)));
    out.push_back(0);
    if (frameNumber) {
        // The frame number goes out with its highest byte first.
        for (const int shift : {24, 16, 8, 0}) {
            out.push_back(static_cast<std::uint8_t>(*frameNumber >> shift));
        }
    }
    for (const std::uint8_t address : addresses) {
        out.push_back(address);
        out.push_back(master().readRegister(address));
    }
    out.insert(out.end(), endMarkerSize, endMarkerByte);
}

}  // namespace sim
