/*
 * Finds the slaves on a BiSS line and sets up the data channels for them. Without a file,
 * AutoDetection reads the electronic data sheet of slave 0 and configures the first channel from
 * it. With a file, walkChain reads the identification of one slave after another and lets
 * describeSlave fill the detected table from the matching entry. ApplyDetectedChannels then turns
 * the detected table into the active one, in reverse order. The steps share parameters_, the
 * content lists and the shadow of the master's registers, so their order matters.
 */
#include "src/BISS/legacy_biss_handle.h"
#include "src/BISS/text.h"
#include "src/BISS/text_file.h"

namespace legacy {
namespace {

constexpr std::array channelLayout{FrameParam::ScdLength, FrameParam::ScdCrcPoly, FrameParam::ScdCrcInvert};

// The frame has to be long enough for a chain whose layout is not known yet.
constexpr std::uint32_t detectionBlocks = 4;
constexpr std::uint32_t kv1uDetectionBlocks = 3;

bool isProfileFile(const std::string& path) {
    return matches(fileNameOf(path), "*profile*.xml");
}

bool isIdentifierFile(const std::string& path) {
    return matches(fileNameOf(path), "*idbiss*.xml");
}

// The kind of file decides which identification is compared, and with it the first register to
// read.
std::uint8_t firstIdRegister(bool profile) {
    return profile ? slave_reg::profileId : slave_reg::deviceId;
}

Result readRegister(LegacyBissHandle& handle, std::uint32_t slave, std::uint32_t address,
                    std::uint32_t& value) {
    std::uint32_t count = 0;
    return handle.ReadRegistersCdm(slave, address, {&value, 1}, count);
}

void clearLayout(LegacySlaveImage& parameters, std::uint32_t channel, Table table) {
    for (const FrameParam id : channelLayout) parameters.SetFrameValue(channel, id, 0, table);
}

/// Entries without a label only fill the gaps between the positions that a file names.
std::vector<ScdContentClass> contentsFrom(std::span<const ScdContentXmlClass> descriptions) {
    std::vector<ScdContentClass> contents;
    for (const auto& entry : descriptions) {
        if (entry.label.empty()) continue;
        // Both end bits belong to the entry: bits 20 down to 9 give a length of 12. The 64-bit
        // subtraction cannot wrap.
        const auto length = static_cast<std::int32_t>(std::int64_t{entry.firstBit} - entry.lastBit + 1);
        contents.push_back(
            {entry.label, entry.unused, entry.zero, length, entry.scale, entry.offset, entry.unit});
    }
    return contents;
}

// The scale is the highest count that fits, so 12 bits give 4095.
ScdContentClass counterContent(const char* label, std::uint32_t length) {
    return {.label = label,
            .length = static_cast<std::int32_t>(length),
            .scale = static_cast<std::int32_t>(maskOf(length))};
}

// The list follows the order of the data on the line. CO_LEN and FI_LEN form one number: 12 and 5
// bits make an ST of 17.
std::vector<ScdContentClass> contentsFromEds(const LegacySlaveImage& eds) {
    return {counterContent("MT", eds.edsParameter(EdsParam::MT_LEN)),
            counterContent("ST", eds.edsParameter(EdsParam::CO_LEN) + eds.edsParameter(EdsParam::FI_LEN)),
            {.label = "nE", .length = 1},
            {.label = "nW", .length = 1}};
}

// ScdLength counts the data and the CRC together: 26 data bits with the polynomial 0x43, whose CRC
// has 6 bits, give 32. The polynomial 0 stands for no CRC, so nothing is inverted either.
void configureFirstChannel(LegacyBissHandle& handle, std::uint32_t dataBits, std::uint32_t polynomial) {
    handle.SetFrameParam(0, FrameParam::ScdCrcPoly, polynomial);
    handle.SetFrameParam(0, FrameParam::ScdCrcInvert, polynomial != 0 ? 1 : 0);
    handle.SetFrameParam(0, FrameParam::ScdLength, dataBits + crcWidth(polynomial));
}

}  // namespace

// The old layout, contents and CRC start values go first in both tables, so nothing of an earlier
// detection survives, even when this one fails. An early failure leaves channels as the caller
// passed it.
Result LegacyBissHandle::AutoDetection(const std::string& path, std::int32_t& channels) {
    if (interfaceType_ == InterfaceType::none) return Result::InvalidInterface;

    parameters_.SetSetting(ComParam::Protocol, line_protocol::bissC);
    for (std::uint32_t channel = 0; channel < channelCount; ++channel) {
        for (const Table table : {Table::active, Table::detected}) {
            clearLayout(parameters_, channel, table);
            parameters_.SetFrameValue(channel, FrameParam::IdUsed, 0, table);
            parameters_.SetFrameValue(channel, FrameParam::Crcs, 0, table);
            ReleaseContents(channel, table);
        }
    }
    if (path.empty()) return detectFromEds(channels);

    if (auto result = WriteMasterParams(false); failed(result)) return result;
    dataChannelCount_ = 1;
    if (!GetMasterInfo().extendedMaster) {
        if (auto result = InitBissComm(); failed(result)) return result;
    }
    for (std::uint32_t channel = 0; channel < channelCount; ++channel) {
        // walkChain moves on by this number of ids. A slave that the file does not know keeps the
        // 1; with 0 the walk would read the same slave again.
        parameters_.SetFrameValue(channel, FrameParam::IdUsed, 1, Table::detected);
    }
    return walkChain(path, channels);
}

Result LegacyBissHandle::detectFromEds(std::int32_t& channels) {
    // A first channel as wide as a block and without a CRC lets the frames run before the real
    // format is known. The registers that hold the data sheet can then be read.
    configureFirstChannel(*this, bitsPerBlock, 0);
    WriteMasterParams(false);
    InitBissComm();
    if (auto result = ReadEds(0); failed(result)) return result;

    // The data sheet leaves out the polynomial's lowest bit, which is always set.
    const std::uint32_t shortPolynomial = parameters_.edsParameter(EdsParam::CPOLY1);
    // For example, 0x21 in the data sheet becomes 2 * 0x21 + 1 = 0x43. A 0 must stay 0, as it
    // means that there is no CRC, and not the polynomial 1.
    configureFirstChannel(*this, parameters_.edsParameter(EdsParam::DLEN1),
                          shortPolynomial != 0 ? 2 * shortPolynomial + 1 : 0);
    const Result result = WriteMasterParams(false);

    replaceContents(0, contentsFromEds(parameters_), Table::active);
    SetChannelLabels(0, nullptr, "EDS detected", "EDS detected");
    channels = 1;
    return result;
}

// Channels and slave ids advance separately, because one slave can have several sensors and use
// several ids. A slave that does not answer is the normal end of the chain.
Result LegacyBissHandle::walkChain(const std::string& path, std::int32_t& channels) {
    const bool profile = isProfileFile(path);
    std::uint32_t channel = 0;
    std::uint32_t slave = 0;
    // Takes channel by reference, so it sees the count at the time of the call. The number
    // reported can be smaller, since channels without data and zero bits get no active channel of
    // their own.
    const auto apply = [&] {
        parameters_.SetSetting(ComParam::Protocol, line_protocol::bissC);
        ApplyDetectedChannels(channel);
        channels = static_cast<std::int32_t>(dataChannelCount_);
    };

    // The limit grows with each further sensor of a slave, so it bounds slaves rather than
    // sensors. With a limit of 2, a first slave with three sensors raises it to 4 and moves
    // channel to 3, and a second slave is still read. channelCount stays the hard bound.
    for (std::uint32_t limit = master_.maxDataChannels;
         channel < std::min(limit, channelCount) && slave < slaveIdCount; ++channel) {
        clearLayout(parameters_, channel, Table::detected);

        Identification identification{};
        if (auto result = readIdentification(slave, profile, identification); failed(result)) {
            InitBissComm();
            // A broken USB connection says nothing about the chain, so nothing is applied. Any
            // other failure after the first slave counts as success with the slaves found so far.
            if (result == Result::UsbError) return result;
            if (channel > 0) apply();
            InitBissComm();
            return channel > 0 ? Result::Ok : Result::RegCommFailed;
        }

        std::uint32_t furtherSensors = 0;
        if (auto result = describeSlave(path, channel, identification, furtherSensors); failed(result)) {
            return result;
        }
        // channel now stands on the slave's last sensor, whose IdUsed is the one read below. The
        // loop's own step then leads to the next free channel.
        channel += furtherSensors;
        limit += furtherSensors;
        slave += parameters_.frameValue(channel, FrameParam::IdUsed, Table::detected);
    }

    std::uint32_t ignored = 0;
    // The loop ended without a silent slave, so one more register is tried. An answer means that
    // the chain goes on beyond what fits; the channels found are applied all the same.
    const bool moreSlaves =
        slave < slaveIdCount - 1 && !failed(readRegister(*this, slave, firstIdRegister(profile), ignored));
    apply();
    return moreSlaves ? Result::TooManyDataChannels : Result::Ok;
}

// Fills the identification byte by byte, from the lowest address up. Every block is first set to
// full length without a CRC, since neither is known for this chain.
Result LegacyBissHandle::readIdentification(std::uint32_t slave, bool profile,
                                            Identification& identification) {
    // The shadow follows, so that a later WriteMasterParams knows what it has to undo.
    const auto program = [this](std::uint8_t address, std::uint8_t value) {
        WriteMasterRegister(address, value);
        masterRegisterShadow_[address] = value;
    };

    const std::uint32_t blocks = isKv1u(interfaceType_) ? kv1uDetectionBlocks : detectionBlocks;
    for (std::uint32_t block = 0; block < blocks; ++block) {
        program(reg::channelLength(block), field::lengthCode(bitsPerBlock));
        program(reg::channelCrc(block), 0);
        program(reg::channelConversion(block), 0);
        program(reg::channelReserved(block), 0);
    }

    // A profile id is shorter than the whole identification; the bytes after it keep the zeros
    // that the caller put there.
    const std::size_t size = profile ? profileIdBits / 8 : identification.size();
    for (std::uint32_t byte = 0; byte < size; ++byte) {
        // BiSS C, on the first channel.
        if (master_.firstGeneration()) {
            // The loop above has cleared this same register for block 0, so the option can only be
            // set after it.
            program(reg::channelConversion(0), field::channelOption);
        } else {
            program(reg::protocolLow, field::protocolBissC);
        }

        const std::uint32_t address = firstIdRegister(profile) + byte;
        std::uint32_t value = 0;
        Result result = readRegister(*this, slave, address, value);
        // The slave before stands in only for one that is there, or every chain would gain a slave.
        if (failed(result) && slave > 0 && byte > 0) result = readRegister(*this, slave - 1, address, value);
        if (failed(result)) return result;
        identification[byte] = static_cast<std::uint8_t>(value);
    }
    return Result::Ok;
}

// An unknown slave is no error: its channel keeps the length 0, so it is later left out while the
// walk goes on. furtherSensors counts the sensors beyond the first, each of which takes one more
// channel.
Result LegacyBissHandle::describeSlave(const std::string& path, std::uint32_t channel,
                                       const Identification& identification, std::uint32_t& furtherSensors) {
    const auto text = readTextFile(path);
    if (!text) return Result::FileNotFound;
    const bool profile = isProfileFile(path);
    if (!profile && !isIdentifierFile(path)) return Result::InvalidFile;

    LineReader file{*text};
    const bool recognised = profile ? ReadProfileFile(channel, identification, file)
                                    : ReadIdentifierFile(channel, identification, file);
    if (!recognised) return Result::Ok;

    // The reader has placed the sensors on the channels by falling position.
    for (std::uint32_t position = channelCount - 1; position > 0; --position) {
        const auto& descriptions = contentDescriptions_[position];
        if (descriptions.empty()) continue;
        replaceContents(channel + furtherSensors++, contentsFrom(descriptions), Table::detected);
    }
    replaceContents(channel + furtherSensors, contentsFrom(contentDescriptions_[0]), Table::detected);
    return Result::Ok;
}

// Slave ids count from the far end of the line, and the nearest slave's data arrive first.
void LegacyBissHandle::ApplyDetectedChannels(std::uint32_t count) {
    std::uint32_t active = 0;
    std::uint32_t zeroBits = 0;
    // Runs from the last detected channel to the first, while active counts the places filled.
    // Detected lengths of 24 on channel 0 and 10 on channel 1 become active lengths of 10 and 24,
    // before the CRC is added.
    for (std::uint32_t source = std::min(count, channelCount); source-- > 0;) {
        const std::uint32_t length = parameters_.frameValue(source, FrameParam::ScdLength, Table::detected);
        // Zero bits get no channel but lengthen the one handled next: 3 zero bits on channel 1 and
        // 24 data bits on channel 0 give one channel with 27 data bits.
        if (GetContent(source, 0, Table::detected).zero) {
            zeroBits = length;
            continue;
        }
        if (hasContent(source, 0, Table::detected)) CopyContents(source, active, zeroBits != 0);
        if (length != 0) activateChannel(source, active++, length + zeroBits);
        zeroBits = 0;
    }

    dataChannelCount_ = active;
    // The channels behind the last one used may still hold an older layout, which must not stay
    // active.
    for (; active < channelCount; ++active) clearLayout(parameters_, active, Table::active);
}

void LegacyBissHandle::activateChannel(std::uint32_t source, std::uint32_t channel, std::uint32_t dataBits) {
    for (const FrameParam id : {FrameParam::ScdCrcPoly, FrameParam::ScdCrcInvert, FrameParam::Crcs,
                                FrameParam::SensorMode, FrameParam::SensorSetting, FrameParam::IdUsed}) {
        parameters_.SetFrameValue(channel, id, parameters_.frameValue(source, id, Table::detected));
    }
    // Read back from the active table, so the copy above has to come first. 27 data bits with a
    // 6-bit CRC make a length of 33.
    const std::uint32_t polynomial = parameters_.frameValue(channel, FrameParam::ScdCrcPoly);
    parameters_.SetFrameValue(channel, FrameParam::ScdLength, dataBits + crcWidth(polynomial));

    for (const Label index : {Label::manufacturer, Label::slave, Label::description}) {
        SetChannelLabel(channel, index, GetChannelLabel(source, index, Table::detected), 0, Table::active);
    }
}

}  // namespace legacy
