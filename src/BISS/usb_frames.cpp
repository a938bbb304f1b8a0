/*
 * Requests a stream of frames from the USB adapter, receives it in packages of a fixed size and
 * turns these into channel words, counters and statuses. A bulk read takes a given number of
 * frames, stops the stream and keeps the decoded frames in storedFrames_, from which the two query
 * methods deliver later. An open-ended stream is started by one call and then read package by
 * package with another, without decoding or storing. Channel sizes, package layout and stream
 * request must agree, so each reader derives them from the same parameters. When receiving fails,
 * the stream is broken off before the failure is reported.
 */
#include <new>
#include <numeric>

#include "src/BISS/channel_format.h"
#include "src/BISS/legacy_biss_handle.h"
#include "src/usb/frame_package.h"

namespace legacy {
namespace {

// Number of reads in flight at once; package n uses slot n % 3, so packages 0, 3 and 6 share the
// first slot.
constexpr std::size_t outstandingReads = 3;
// The first two frames of a bulk stream are received but not decoded; makeRoom leaves space for
// them.
constexpr std::size_t skippedFrames = 2;
constexpr std::string_view needsUsbAdapter =
    "The procedure does not work with an KV1U interface. An KV2U or KV3U interface is required.";

// Picks the result for a frame whose status is already known to be bad; the status itself is not
// judged here.
Result frameFailure(std::uint32_t status) {
    return (status & status_bit::nWDERR) != 0 ? Result::CommFailed : Result::AgsFailed;
}

// A package counts only when it is complete: a read that succeeds with fewer bytes is still a
// communication failure, because the frame positions are derived from the full package size.
Result packageResult(UsbStatus read, std::size_t size, const PackageLayout& layout) {
    if (read != UsbStatus::ok) return readFailure(read);
    return size == layout.packageSize() ? Result::Ok : Result::MasterCommFailed;
}

// Sends BREAK to end the stream and hands back the failure that led here. The result of the write
// is dropped so that it cannot hide the first cause.
Result endStream(LegacyBissHandle& handle, Result failure) {
    handle.WriteUsbInstruction(true, true);
    return failure;
}

/// Where the channels lie among the data bytes of a streamed frame, and how they are checked.
class FrameDecoder {
public:
    // Gives each channel its format and its size in bytes. The format must be complete before the
    // size is taken, because bitsOf reads it back from formats_.
    FrameDecoder(const LegacySlaveImage& parameters, const LongChannel& longChannel)
        : longChannel_(longChannel) {
        for (std::uint32_t channel = 0; channel < channelCount; ++channel) {
            ChannelFormat& format = formats_[channel];
            // The channel after a long one has no data of its own. It holds CRC bits of its
            // neighbour, so its length is the excess and not a slave parameter.
            if (longChannel.holdsCrc(channel)) {
                format.length = longChannel.excess;
            } else {
                format = {parameters, channel};
            }
            // A streamed CRC counts as inverted unless the channel has a closing value.
            format.inverted = format.inverted || format.closingValue == 0;
            sizes_[channel] = format.length == 0 ? 0 : bytesFor(bitsOf(channel));
        }
    }

    // Must hold before decode is used. A CRC that would lie in the channel after the last one has
    // no place in the frame, and no channel may be larger than one block.
    bool fitsMaster() const {
        return !longChannel_.holdsCrc(channelCount) && std::ranges::max(sizes_) <= bytesFor(bitsPerBlock);
    }
    std::span<const std::uint32_t> sizes() const { return sizes_; }
    PackageLayout layout() const { return PackageLayout{offsetOf(channelCount)}; }

    /// Gives false at the first CRC that does not match.
    bool decode(const StreamedFrame& frame, StoredFrame& stored) const {
        // The words of all channels are cut out before any CRC is checked, since a long channel
        // needs the word that follows its own.
        std::array<Value64, channelCount> words;
        for (std::uint32_t channel = 0; channel < channelCount; ++channel) {
            words[channel] = lowBits(frame.word(offsetOf(channel), sizes_[channel]), bitsOf(channel));
        }

        // Starts from a fresh frame, so channels skipped below keep their default word and nothing
        // remains from an earlier use.
        stored = {frame.counter(), frame.status()};
        for (std::uint32_t channel = 0; channel < channelCount; ++channel) {
            if (sizes_[channel] == 0 || longChannel_.holdsCrc(channel)) continue;

            const ChannelFormat& format = formats_[channel];
            // The index channel + 1 stays inside the array because fitsMaster turns away a long
            // channel whose CRC would lie past the end.
            const Value64* crcBlock = longChannel_.holdsData(channel) ? &words[channel + 1] : nullptr;
            // The check works on words[channel] itself, so the word is copied only afterwards. On
            // a mismatch the frame keeps its counter, its status and the channels before this one.
            if (format.needsSoftwareCrc() && !format.takeOffCrc(words[channel], crcBlock)) return false;
            stored.words[channel] = words[channel];
        }
        return true;
    }

private:
    // A long channel delivers its data bits alone, because its CRC arrives in the next channel;
    // any other channel uses the full delivered length.
    std::uint32_t bitsOf(std::uint32_t channel) const {
        const ChannelFormat& format = formats_[channel];
        return longChannel_.holdsData(channel) ? format.dataBits() : format.deliveredBits();
    }
    // Adds up the sizes of the channels before this one. Sizes of 2, 3 and 0 bytes give the
    // offsets 0, 2 and 5, and channelCount as argument gives the data size of a whole frame.
    std::size_t offsetOf(std::uint32_t channel) const {
        return std::accumulate(sizes_.begin(), sizes_.begin() + channel, std::size_t{0});
    }

    LongChannel longChannel_;
    std::array<ChannelFormat, channelCount> formats_;
    std::array<std::uint32_t, channelCount> sizes_{};
};

/// Fills `buffer` with whole packages. Reads are kept waiting so that the adapter never has to.
Result receivePackages(UsbPipe& pipe, const PackageLayout& layout, std::span<std::uint8_t> buffer) {
    // A remainder smaller than a package would be left unfilled; makeRoom sizes the buffer as an
    // exact multiple.
    const std::size_t packages = buffer.size() / layout.packageSize();
    std::array<UsbPendingRead, outstandingReads> reads;
    const auto submit = [&](std::size_t package) {
        // Past the last package there is nothing to queue, which counts as success. This lets the
        // loop below ask for package + 3 without looking at the end.
        if (package >= packages) return true;
        const auto slice = buffer.subspan(package * layout.packageSize(), layout.packageSize());
        return pipe.submitRead(slice, reads[package % outstandingReads]) == UsbStatus::ok;
    };

    for (std::size_t package = 0; package < outstandingReads; ++package) {
        if (!submit(package)) return Result::MasterCommFailed;
    }
    for (std::size_t package = 0; package < packages; ++package) {
        std::size_t size = 0;
        const UsbStatus read = reads[package % outstandingReads].wait(size, packageTimeout);
        if (auto result = packageResult(read, size, layout); failed(result)) return result;

        // The slot is free once its wait has returned, so it is queued again at once, before any
        // checking, to keep three reads waiting. With package 0 done, package 3 takes over slot 0.
        const bool submitted = submit(package + outstandingReads);
        // An early look at the first status saves a long stream that is already failing. With
        // three packages or fewer, all reads are queued by now and the frames are judged after
        // decoding.
        if (package == 0 && packages > outstandingReads) {
            const std::uint8_t status = layout.leadingStatus(buffer);
            if ((status & status_bit::noError) == 0) return frameFailure(status);
        }
        if (!submitted) return Result::MasterCommFailed;
    }
    return Result::Ok;
}

// Writes one channel of a frame to position index of the output arrays. Counters and statuses are
// optional and are left out when their span is empty; high and low must have room.
void deliver(const StoredFrame& frame, std::uint32_t channel, const FrameArrays& out, std::size_t index) {
    frame.words[channel].get(&out.high[index], &out.low[index]);
    if (!out.counters.empty()) out.counters[index] = frame.counter;
    if (!out.statuses.empty()) out.statuses[index] = frame.status;
}

/// Stores and delivers the frames; `result` is what to report when nothing is wrong with them.
Result decodeFrames(const FrameDecoder& decoder, std::span<const std::uint8_t> packages,
                    std::span<StoredFrame> frames, const FrameArrays& out, Result result) {
    const PackageLayout layout = decoder.layout();
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const StreamedFrame frame = layout.frame(packages, index + skippedFrames);
        // A bad status does not end the loop: the remaining frames are still decoded and
        // delivered, and the last bad status decides the result. A CRC mismatch ends it at once.
        if (!isGoodStatus(frame.status())) result = frameFailure(frame.status());
        if (!decoder.decode(frame, frames[index])) return Result::CommFailed;
        deliver(frames[index], 0, out, index);
    }
    // Gapless frames differ by one less than their number: ten frames counted 5 to 14 give 9,
    // which is below 10. With one frame lost the last counter is 15, the difference is 10 and data
    // loss is reported, ahead of any bad status. There must be at least one frame.
    return frames.back().counter - frames.front().counter >= frames.size() ? Result::UsbDataLoss : result;
}

/// Gives false when the packages and the frames do not fit into memory.
bool makeRoom(std::uint32_t count, const PackageLayout& layout, std::vector<std::uint8_t>& packages,
              std::vector<StoredFrame>& frames) {
    // The two extra packages cover the rounding down and the skipped frames. With 60 frames per
    // package, 1000 frames need 1002 places; 1000 / 60 + 2 gives 18 packages with 1080. The 64-bit
    // type keeps the product from wrapping before it is compared with the limits.
    const std::uint64_t size = (std::uint64_t{count} / layout.framesPerPackage() + 2) * layout.packageSize();
    if (size > packages.max_size() || count > frames.max_size()) return false;
    try {
        packages.resize(static_cast<std::size_t>(size));
        frames.resize(count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

/// The stream of channel 0 never carries its CRC.
std::uint32_t streamBytes(const LegacySlaveImage& parameters) {
    return bytesFor(ChannelFormat{parameters, 0}.dataBits());
}

// Reads one package and looks at the status that leads it. The package keeps its bytes even when
// that status turns the result into CommFailed.
Result readPackage(UsbPipe& pipe, const PackageLayout& layout, std::vector<std::uint8_t>& package) {
    package.resize(layout.packageSize());
    std::size_t size = 0;
    const UsbStatus read = pipe.read(package, size, packageTimeout);
    if (auto result = packageResult(read, size, layout); failed(result)) return result;
    return (layout.leadingStatus(package) & status_bit::noError) != 0 ? Result::Ok : Result::CommFailed;
}

}  // namespace

// Checks the adapter, the format and the arrays, then reserves memory, all before the stream
// starts, so that none of these failures leaves a stream running.
Result LegacyBissHandle::ReadUsbScdFrames(std::uint32_t count, const FrameArrays& out) {
    if (!isUsbAdapter(interfaceType_)) {
        return RecordError(
            {Result::InvalidInterface, true, ErrorClass::environment, std::string{needsUsbAdapter}});
    }
    const FrameDecoder decoder{parameters_, longChannel_};
    if (count == 0 || !decoder.fitsMaster()) return Result::InvalidValue;
    if (!out.holds(count)) return Result::InvalidParameter;

    std::vector<std::uint8_t> packages;
    std::vector<StoredFrame> frames;
    if (!makeRoom(count, decoder.layout(), packages, frames)) return Result::OutOfMemory;

    // A slave register transfer may have left its own frame rate in the master, which has to be
    // put back before frames are streamed.
    if (auto result = restoreFrameRate(); failed(result)) return result;
    if (auto result = requestStream(decoder.sizes()); failed(result)) return result;
    if (auto result = receivePackages(inputPipe_, decoder.layout(), packages); failed(result)) {
        return endStream(*this, result);
    }
    // The stream is stopped before the decoding, which needs only the buffer. If stopping fails,
    // the frames are still decoded and that failure becomes the default result.
    const Result stopped = WriteUsbInstruction(true, false);

    // Frames of an earlier read are replaced only now, after everything was received; an earlier
    // return leaves them available. decodeFrames then fills the new ones in place, so a CRC
    // mismatch leaves the later ones undecoded.
    storedFrames_ = std::move(frames);
    return decodeFrames(decoder, packages, storedFrames_, out, stopped);
}

Result LegacyBissHandle::GetUsbScdFrame(std::uint32_t index, std::span<std::uint32_t> high,
                                        std::span<std::uint32_t> low, std::uint32_t* counter,
                                        std::uint32_t* status) const {
    // Both spans need an entry for each of the dataChannelCount_ channels; with spans of different
    // length the shorter one decides.
    if (index >= storedFrames_.size() || std::min(high.size(), low.size()) < dataChannelCount_) {
        return Result::InvalidParameter;
    }

    const StoredFrame& frame = storedFrames_[index];
    for (std::uint32_t channel = 0; channel < dataChannelCount_; ++channel) {
        frame.words[channel].get(&high[channel], &low[channel]);
    }
    if (counter != nullptr) *counter = frame.counter;
    if (status != nullptr) *status = frame.status;
    return Result::Ok;
}

Result LegacyBissHandle::GetUsbScdChannelFrames(std::uint32_t count, std::uint32_t channel,
                                                const FrameArrays& out) const {
    // The count must equal the number of stored frames, so a part of them cannot be fetched.
    // Before a bulk read nothing is stored, and every count is refused.
    if (channel >= channelCount || count == 0 || count != storedFrames_.size() || !out.holds(count)) {
        return Result::InvalidParameter;
    }
    for (std::size_t index = 0; index < count; ++index) deliver(storedFrames_[index], channel, out, index);
    return Result::Ok;
}

// Starts the open-ended stream of channel 0 and tells the caller how many frames each later read
// will deliver, which is the room its arrays need.
Result LegacyBissHandle::StartUsbScdStream(std::uint32_t& framesPerPackage) {
    const std::array sizes{streamBytes(parameters_)};
    if (sizes[0] > bytesFor(bitsPerBlock)) return Result::InvalidValue;
    const PackageLayout layout{sizes[0]};
    framesPerPackage = static_cast<std::uint32_t>(layout.framesPerPackage());

    if (auto result = requestStream(sizes); failed(result)) return result;
    std::vector<std::uint8_t> package;
    if (auto result = readPackage(inputPipe_, layout, package); failed(result)) {
        return endStream(*this, result);
    }
    // The first package has proved that the stream runs. This second one is taken out of the pipe
    // too, and neither its content nor its result is used.
    readPackage(inputPipe_, layout, package);
    return Result::Ok;
}

Result LegacyBissHandle::ReadUsbScdStream(bool stop, const FrameArrays& out) {
    const std::uint32_t size = streamBytes(parameters_);
    if (size > bytesFor(bitsPerBlock)) return Result::InvalidValue;
    const PackageLayout layout{size};
    if (!out.holds(layout.framesPerPackage())) return Result::InvalidParameter;

    // The first package has been waiting in the adapter since the last call.
    std::vector<std::uint8_t> package;
    // This older package is dropped whatever its result; the one read next is the one that is
    // checked and delivered.
    readPackage(inputPipe_, layout, package);
    if (auto result = readPackage(inputPipe_, layout, package); failed(result)) {
        return endStream(*this, result);
    }
    // The stop comes before the delivery, but its failure does not hold the frames back: they are
    // delivered and the failure is returned with them.
    const Result result = stop ? WriteUsbInstruction(true, false) : Result::Ok;

    for (std::size_t index = 0; index < layout.framesPerPackage(); ++index) {
        const StreamedFrame frame = layout.frame(package, index);
        // Channel 0 starts at offset 0 and is the only channel in this stream. Its word is passed
        // on as received, without a CRC check, and storedFrames_ is not touched.
        deliver({frame.counter(), frame.status(), {frame.word(0, size)}}, 0, out, index);
    }
    return result;
}

// Does nothing unless a slave register transfer has set agsRewritePending_, so repeated bulk reads
// cost no extra register write.
Result LegacyBissHandle::restoreFrameRate() {
    if (!agsRewritePending_) return Result::Ok;
    agsRewritePending_ = false;
    ComputeMasterImage();
    return CommitMasterRegister(reg::frequencyAgs, false);
}

Result LegacyBissHandle::requestStream(std::span<const std::uint32_t> sizes) {
    return sendUsbRequest(AdapterCommand::streamFrames, scdRequest(instruction::AGS, sizes), packageTimeout);
}

}  // namespace legacy
