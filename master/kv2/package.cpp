#include "master/kv2/package.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "protocol/exceptions.h"

namespace biss::master::controller::kv2u_usb_controller {
namespace {

constexpr std::size_t longHeaderSize = 8;
constexpr std::size_t endMarkerSize = 4;
constexpr std::uint8_t endMarkerByte = 0xFF;

constexpr std::size_t lengthByte = 0;

constexpr std::size_t modeByte = 2;
constexpr int modeShift = 4;
constexpr std::uint8_t modeFixedBit = 0x04;
constexpr std::uint8_t longHeaderBit = 0x02;
constexpr std::uint8_t flagABit = 0x01;

constexpr std::size_t flagsByte = 3;
constexpr std::uint8_t lineModeBit = 0x80;
constexpr std::uint8_t flagCBit = 0x10;
constexpr std::uint8_t flagBBit = 0x08;
constexpr std::uint8_t flagsFixedBit = 0x01;

constexpr std::size_t smallestPaddedReply = 32;

Bytes request(const HeaderSettings& settings, BissControlMode mode, ByteView pairs) {
    Bytes bytes(shortHeaderSize + pairs.size() + endMarkerSize, endMarkerByte);
    std::fill_n(bytes.begin(), shortHeaderSize, 0);
    bytes[lengthByte] = static_cast<std::uint8_t>(pairs.size());
    bytes[modeByte] = static_cast<std::uint8_t>(static_cast<int>(mode) << modeShift | modeFixedBit |
                                                (mode == BissControlMode::frameRun ? longHeaderBit : 0) |
                                                (settings.headerFlagA ? flagABit : 0));
    bytes[flagsByte] = flagsFixedBit | (settings.lineMode != 0 ? lineModeBit : 0) |
                       (settings.headerFlagB ? flagBBit : 0) | (settings.headerFlagC ? flagCBit : 0);
    std::ranges::copy(pairs, bytes.begin() + shortHeaderSize);
    return bytes;
}

std::uint8_t fillerAfter(std::uint8_t address) {
    const auto next = static_cast<std::uint8_t>(address + 1);
    return next == statusRegister ? statusRegister + 1 : next;
}

/// Fillers go into the gaps between the data registers first, then behind the last address.
Bytes withFillers(ByteView wanted, std::size_t fillers) {
    const auto firstData =
        std::ranges::find_if(wanted, [](auto address) { return address < statusRegister; });
    Bytes addresses(wanted.begin(), firstData);
    std::uint8_t filler = 0;
    for (const std::uint8_t address : ByteView(firstData, wanted.end())) {
        for (; fillers > 0 && filler < address; --fillers) addresses.push_back(filler++);
        addresses.push_back(address);
        filler = fillerAfter(address);
    }
    for (; fillers > 0; --fillers, filler = fillerAfter(filler)) addresses.push_back(filler);
    return addresses;
}

}  // namespace

Bytes writeRequest(const HeaderSettings& settings, Pairs registers) {
    Bytes pairs;
    for (const auto [address, value] : registers) pairs.insert(pairs.end(), {address, value});
    return request(settings, BissControlMode::registerWrite, pairs);
}

Bytes readRequest(const HeaderSettings& settings, BissControlMode mode, ByteView addresses) {
    Bytes pairs(2 * addresses.size());
    for (std::size_t i = 0; i < addresses.size(); ++i) pairs[2 * i] = addresses[i];
    return request(settings, mode, pairs);
}

Bytes controlWord(HeaderSettings settings, ControlWord word) {
    if (word != ControlWord::reconnect) settings.lineMode = 0;
    Bytes bytes = request(settings, BissControlMode::registerRead, {});
    bytes[flagsByte] |= static_cast<std::uint8_t>(word);
    return bytes;
}

FrameRunLayout::FrameRunLayout(ByteView wanted)
    : pairCount(wanted.size() + (std::ranges::find(wanted, statusRegister) == wanted.end() ? 1 : 0)),
      replySize(longHeaderSize + 2 * pairCount + endMarkerSize) {
    std::size_t fillers = 0;
    if (replySize <= usbPacketSize) {
        fillers = (std::max(std::bit_ceil(replySize), smallestPaddedReply) - replySize) / 2;
    }
    pairCount += fillers;
    replySize += 2 * fillers;
    addresses = withFillers(wanted, fillers);
}

std::size_t Reply::headerSize() const {
    return (bytes_[modeByte] & longHeaderBit) != 0 ? longHeaderSize : shortHeaderSize;
}

std::size_t Reply::size() const {
    // Unlike a request, a reply gives the size of its pairs less one.
    return headerSize() + bytes_[lengthByte] + 1 + endMarkerSize;
}

bool Reply::hasEndMarker() const {
    return isComplete() && std::ranges::all_of(bytes_.first(size()).last(endMarkerSize),
                                               [](auto byte) { return byte == endMarkerByte; });
}

bool Reply::answers(BissControlMode mode, std::size_t pairCount) const {
    return bytes_[modeByte] >> modeShift == static_cast<int>(mode) &&
           bytes_[lengthByte] + 1U == 2 * pairCount;
}

void Reply::requireEndMarker() const {
    if (hasEndMarker()) return;
    throw exception::CommunicationFailed("adapter communication error: frame end incorrect");
}

void Reply::addTo(chip::RegisterMap& image) const {
    // A long header's four bytes shift out whatever the word held.
    for (std::size_t i = shortHeaderSize; i < headerSize(); ++i) {
        image.headerWord = image.headerWord << 8 | bytes_[i];
    }
    const ByteView pairs = bytes_.subspan(headerSize(), bytes_[lengthByte] + 1);
    // The status registers lead a reply. They are taken last, because an image grows fastest at its end.
    for (const bool status : {false, true}) {
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
            if ((pairs[i] >= statusRegister) == status) image.insert(pairs[i], pairs[i + 1]);
        }
    }
}

std::size_t findPackageStart(ByteView bytes) {
    if (bytes.size() < shortHeaderSize) return 0;
    const Reply reply(bytes);
    if (!reply.isComplete() || reply.hasEndMarker()) return 0;
    const auto marker = std::search_n(bytes.begin(), bytes.end(), endMarkerSize, endMarkerByte);
    const auto next = std::find_if(marker, bytes.end(), [](auto byte) { return byte != endMarkerByte; });
    return static_cast<std::size_t>(next - bytes.begin());
}

FrameRun::FrameRun(Bytes received, std::size_t pairCount, std::size_t count)
    : received_(std::move(received)) {
    ByteView rest = ByteView(received_).subspan(std::min(received_.size(), frameRunLeadIn));
    offsets_.reserve(std::min(count, rest.size() / (shortHeaderSize + 2 * pairCount)));
    rest = rest.subspan(findPackageStart(rest));
    while (size() < count && rest.size() >= shortHeaderSize) {
        const Reply reply(rest);
        if (!reply.isComplete()) break;
        if (reply.answers(BissControlMode::frameRun, pairCount)) {
            reply.requireEndMarker();
            offsets_.push_back(static_cast<std::uint32_t>(received_.size() - rest.size()));
        }
        rest = rest.subspan(reply.size());
    }
}

chip::RegisterMap FrameRun::operator[](std::size_t frame) const {
    chip::RegisterMap image;
    Reply(ByteView(received_).subspan(offsets_[frame])).addTo(image);
    return image;
}

}  // namespace biss::master::controller::kv2u_usb_controller
