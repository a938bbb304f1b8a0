/*
 * Combines register writes, a pause and register reads into one exchange. With an MPSSE slave, a
 * Package collects the frames in order, hands them over as transfer descriptors and returns the
 * replies to the reads. With another kind of slave, writeReadRegisters sends one sequence with a
 * filler frame between writes and reads, while the two package methods throw.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "master/kv1/mpsse_register_communication.h"
#include "protocol/exceptions.h"

namespace biss::master {
namespace {

using kv1::Bytes;
using kv1::Frames;

/// SPI frames and the pauses between them, gathered for one exchange with the adapter.
class Package {
public:
    /// The pause follows the last of the frames.
    void addWrites(Frames frames, double pause) {
        // The frames were passed by value, so moving them out leaves the caller's list as it was.
        for (Bytes& frame : frames) entries_.push_back({std::move(frame), {}});
        entries_.back().pauseAfter = pause;
    }

    // SPI shifts in one byte for each byte sent, so a reply buffer is as long as its frame. The
    // frames are copied, which lets the same list be added again for the next repetition.
    void addReads(const Frames& frames) {
        for (const Bytes& frame : frames) entries_.push_back({frame, Bytes(frame.size())});
    }

    /// Returns the replies to the read frames.
    Frames exchange(usb::FtdiMPSSESpiModeSlave& slave) {
        std::vector<spi::Transfer> transfers;
        transfers.reserve(entries_.size());
        // The descriptors hold plain pointers into entries_, so the entries must not be added to
        // or moved until the transfer has returned. The loop takes references for the same reason:
        // copies would leave the pointers dangling.
        for (Entry& entry : entries_) {
            transfers.push_back({.txData = entry.frame.data(),
                                 .rxData = entry.reply.empty() ? nullptr : entry.reply.data(),
                                 .length = static_cast<std::uint32_t>(entry.frame.size()),
                                 .pauseAfter = entry.pauseAfter});
        }
        const auto count = static_cast<std::int32_t>(transfers.size());
        // A result below the number of descriptors means that the exchange stopped early. Throwing
        // here keeps half-filled reply buffers from reaching the caller as register values.
        if (slave.transferDescriptors(transfers.data(), count) < count) {
            throw usb::exception::CommunicationFailed("Unexpected transfer interruption");
        }
        Frames replies;
        for (const Entry& entry : entries_) {
            if (!entry.reply.empty()) replies.push_back(entry.reply);
        }
        return replies;
    }

private:
    struct Entry {
        Bytes frame;
        Bytes reply;  ///< Empty for a write.
        double pauseAfter = 0;
    };

    std::vector<Entry> entries_;
};

// The pointer form of dynamic_cast gives null for a slave of another type, which becomes an
// exception before any frame is sent.
usb::FtdiMPSSESpiModeSlave& requireMpsse(spi::ByteSlave* slave) {
    auto* mpsseSlave = dynamic_cast<usb::FtdiMPSSESpiModeSlave*>(slave);
    if (mpsseSlave == nullptr) throw std::runtime_error("only FtdiMPSSESpiModeSlave");
    return *mpsseSlave;
}

/// For a slave that cannot pause: a frame of zeros, which the KV1 ignores, fills the time.
Frames exchangeWithFiller(spi::ByteSlave& slave, Frames frames, double pause, const Frames& reads) {
    constexpr double clocksPerFillerByte = 16;
    const double fillerLength = std::floor(std::ceil(slave.masterClock() * pause) / clocksPerFillerByte);
    if (fillerLength > 0) frames.emplace_back(static_cast<std::size_t>(fillerLength));
    // The sequence returns replies to the writes and the filler too. With two write frames and one
    // filler frame this is 3, so the first three replies are dropped and the rest match `reads`
    // one to one.
    const std::size_t firstRead = frames.size();
    kv1::append(frames, reads);

    Frames replies = slave.transferSequenceAtRate(frames, spi::backToBack);
    // The minimum keeps the erased range inside the list if fewer replies arrive than expected.
    replies.erase(replies.begin(), replies.begin() + std::min(firstRead, replies.size()));
    return replies;
}

}  // namespace

std::uint32_t FtdiMpsseKv1RegisterCommunication::writeRegistersPackage(const std::uint8_t* addresses,
                                                                       const std::uint8_t* values,
                                                                       std::uint32_t count,
                                                                       std::uint32_t repetitions,
                                                                       double pause) {
    // With no read addresses no entry has a reply, so the null value pointer is never written to.
    return writeReadRegistersPackage(addresses, values, count, nullptr, nullptr, 0, repetitions, pause);
}

std::uint32_t FtdiMpsseKv1RegisterCommunication::writeReadRegistersPackage(
    const std::uint8_t* writeAddresses, const std::uint8_t* writeValues, std::uint32_t writeCount,
    const std::uint8_t* readAddresses, std::uint8_t* readValues, std::uint32_t readCount,
    std::uint32_t repetitions, double pause) {
    auto& slave = requireMpsse(slave_);
    // The addresses go out as the caller gave them, without the sorting of writeReadRegisters,
    // because the values are returned by position and not by address.
    const Frames reads = readCount > 0 ? kv1::readFrames({readAddresses, readCount}) : Frames{};

    Package package;
    // Each repetition takes the next writeCount values: with 2 addresses and 3 repetitions, 6
    // values are used.
    for (std::uint32_t i = 0; i < repetitions; ++i, writeValues += writeCount) {
        package.addWrites(kv1::writeFrames({writeAddresses, writeCount}, writeValues), pause);
        package.addReads(reads);
    }
    for (const Bytes& reply : package.exchange(slave)) {
        // The header bytes carry no register data and are skipped. std::copy returns the position
        // after the last value written, so each reply continues where the one before ended, across
        // repetitions too.
        readValues = std::copy(reply.begin() + kv1::frameHeaderLength, reply.end(), readValues);
    }
    return repetitions;
}

chip::RegisterMap FtdiMpsseKv1RegisterCommunication::writeReadRegisters(const chip::RegisterMap& image,
                                                                        const Addresses& addresses,
                                                                        double pause) {
    // The same frames serve to send the reads and to decode their replies, so both must use this
    // one list.
    const Frames reads = kv1::readFrames(kv1::sortedWithoutRepeats(addresses));
    auto* mpsseSlave = dynamic_cast<usb::FtdiMPSSESpiModeSlave*>(slave_);
    if (mpsseSlave == nullptr) {
        const Frames writes = image.empty() ? Frames{} : kv1::writeFrames(image);
        // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker): the slave is never null.
        return kv1::imageFromReplies(reads, exchangeWithFiller(*slave_, writes, pause, reads));
    }
    Package package;
    package.addWrites(kv1::writeFrames(image), pause);
    package.addReads(reads);
    return kv1::imageFromReplies(reads, package.exchange(*mpsseSlave));
}

}  // namespace biss::master
