/*
 * Finds the slaves on the line and sets up one data channel for each that can be described. A
 * provisional frame is programmed first, so that registers can be read before anything is known;
 * the profile ids then tell how many slaves there are. The descriptions come from each slave's EDS
 * or from a file, which is tried as a profile file and then as a manufacturer file. In the vectors
 * of ids and profiles, the index is the slave number.
 */
#include <algorithm>
#include <limits>

#include "connection/crc_mask.h"
#include "connection/eds/eds_parameters.h"
#include "connection/files/profile_file.h"
#include "connection/files/whole_file.h"
#include "connection/handle/biss_handle.h"
#include "protocol/exceptions.h"
#include "protocol/rv_exception.h"

namespace biss_7lx {
namespace {

using biss::BissProfile;
namespace eds = biss::eds::DataBase;

// The frame while the slaves are still unknown: as long as every master can make it, and without CRC.
constexpr std::uint32_t detectionChannels = 3;
constexpr std::uint32_t detectionChannelLength = 64;

constexpr const char* edsLabel = "EDS detected";

// `valueCount` is 2 to the power of `bits`, so 12 bits give 4096. It is 0 for no bits and from 32
// bits up, where the shift would be undefined.
biss::ScdContentDescription positionContent(const char* label, std::uint32_t bits) {
    const bool countFits = bits != 0 && bits < std::numeric_limits<std::uint32_t>::digits;
    return {.label = label, .bitLength = bits, .valueCount = countFits ? 1U << bits : 0};
}

// Turns the EDS image that was read last into a channel. A CPOLY1 of 0x21 gives the polynomial
// 0x43; a CPOLY1 of 0 stays 0, which means no CRC.
biss::DataChannel channelFromEds(biss::eds::SimpleEdsContainer& image, std::uint32_t slave) {
    const auto field = [&](eds::ParameterId id) { return static_cast<std::uint32_t>(image.parameter(id)); };

    // The EDS leaves out the polynomial's constant term.
    const std::uint32_t polynomial = field(eds::CPOLY1) == 0 ? 0 : 2 * field(eds::CPOLY1) + 1;
    biss::DataChannel channel{.slaveIndex = static_cast<std::uint8_t>(slave)};
    channel.setLength(field(eds::DLEN1))
        .setCrcPolynomial(polynomial)
        .setCrcXorMask(biss::invertingCrcXorMask(polynomial));
    // The order matters: contents are listed from the top of the data down, so nW ends up in bit
    // 0, nE in bit 1 and ST from bit 2.
    channel.contents.push_back(positionContent("MT", field(eds::MT_LEN)));
    channel.contents.push_back(positionContent("ST", field(eds::CO_LEN) + field(eds::FI_LEN)));
    for (const char* flag : {"nE", "nW"}) channel.contents.push_back({.label = flag, .bitLength = 1});
    return channel;
}

biss::DataChannel channelFromProfile(const BissProfile& profile, std::uint32_t slave) {
    biss::DataChannel channel{.length = profile.length,
                              .crcPolynomial = profile.crcPolynomial,
                              .crcStartValue = profile.crcStartValue,
                              .crcXorMask = profile.crcXorMask,
                              .slaveIndex = static_cast<std::uint8_t>(slave)};
    for (const auto& [position, content] : profile.contents) {
        // An entry without a length must not get in: `GetScdFrameContent` would take it for all
        // the bits above its place.
        if (content.bitLength == 0) continue;
        channel.contents.push_back(
            {.label = content.label, .bitLength = content.bitLength, .auxValue = content.auxValue});
    }
    return channel;
}

std::string joinWithBlanks(const std::vector<std::string>& texts) {
    std::string joined;
    for (const auto& text : texts) {
        if (!joined.empty()) joined += ' ';
        joined += text;
    }
    return joined;
}

/// False when the text is not a profile file, though it may be a manufacturer file.
bool lookUpProfileIds(const std::string& text, const std::vector<std::uint16_t>& ids,
                      std::vector<BissProfile>& profiles) {
    try {
        for (std::size_t slave = 0; slave < ids.size(); ++slave) {
            profiles[slave] = biss::readProfileFile(text, ids[slave]);
        }
        return true;
    } catch (const biss::BissProfileXmlFileFormatException&) {
        // Only a wrong format leads on to the manufacturer lookup; other exceptions pass through
        // to `readProfiles`.
        return false;
    }
}

}  // namespace

std::uint32_t BissHandle::AutoDetection(const std::string& path) {
    requireInterface();
    programDetectionFrame();
    const auto profileIds = readProfileIds();
    const auto slaveCount = static_cast<std::uint32_t>(profileIds.size());

    // The provisional channels have served once the ids are read. They go before the slave count
    // is tested, so that without slaves the master is programmed with no channels left over.
    frameConfig_.clearChannels();
    countDataChannels();
    if (slaveCount == 0) {
        WriteMasterParams();
        throw rivo::Timeout();
    }
    // With 2 slaves, entries 0 and 1 are left to the configuring step and the rest are emptied.
    std::fill(channelLabels_.begin() + slaveCount, channelLabels_.end(), ChannelLabels{});

    if (path.empty()) {
        configureFromEds(slaveCount);
    } else {
        configureFromProfiles(readProfiles(path, profileIds));
    }
    return slaveCount;
}

void BissHandle::programDetectionFrame() {
    master().setRegisterCommunicationProtocol(biss::Master::RegisterCommunicationProtocol::bissC);
    for (std::uint32_t channel = 0; channel < detectionChannels; ++channel) {
        SetFrameParam(channel, BISS_FrameParamEnum::length, detectionChannelLength);
        SetFrameParam(channel, BISS_FrameParamEnum::crcPolynomial, 0);
    }
    WriteMasterParams();
    // Register accesses come next, so their frame rate applies here and not the one for data
    // frames.
    setFrameRate(comParams_.registerFrameRate);
    master().configureDataChannels();
    InitBissComm();
}

// Asks slave 0, 1, 2 and so on until one does not answer; those behind it are not asked. Failures
// other than `CommunicationFailed` end the detection.
std::vector<std::uint16_t> BissHandle::readProfileIds() {
    std::vector<std::uint16_t> ids;
    for (std::uint32_t slave = 0; slave < biss_api::maxSlaves; ++slave) {
        try {
            ids.push_back(static_cast<std::uint16_t>(readIdentifier(slave, slave_register::profileId)));
        } catch (const biss::exception::CommunicationFailed&) {
            break;  // The end of the chain.
        }
    }
    return ids;
}

// Recounts at once, because the reading methods take the number of channels from
// `dataChannelCount`.
void BissHandle::assignChannel(std::uint32_t channel, biss::DataChannel record) {
    frameConfig_.assign(channel, std::move(record));
    countDataChannels();
}

/// Slave i gets data channel i.
void BissHandle::configureFromEds(std::uint32_t slaveCount) {
    // Needs at least one slave, or the index would wrap around; `AutoDetection` has already thrown
    // when there is none.
    frameConfig_.record(slaveCount - 1);
    for (std::uint32_t slave = slaveCount; slave-- > 0;) {
        // All slaves share one EDS image, so each has to be converted before the next is read.
        // Counting down leaves slave 0 as the last one read.
        ReadEdsParams(slave);
        assignChannel(slave, channelFromEds(edsImage(), slave));
        channelLabels_[slave].slave = edsLabel;
        channelLabels_[slave].third = edsLabel;
    }
}

/// The highest slave gets data channel 0, and a slave without a profile gets none.
void BissHandle::configureFromProfiles(const std::vector<BissProfile>& profiles) {
    std::uint32_t channel = 0;
    for (auto slave = static_cast<std::uint32_t>(profiles.size()); slave-- > 0;) {
        const BissProfile& profile = profiles[slave];
        // The channel number advances only for slaves with a profile, so no gaps arise: of slaves
        // 0 to 2 with none for slave 1, slave 2 gets channel 0 and slave 0 gets channel 1.
        if (profile.length == 0) continue;
        assignChannel(channel, channelFromProfile(profile, slave));
        channelLabels_[channel].slave = joinWithBlanks(profile.labels);
        channelLabels_[channel].manufacturer = profile.manufacturerLabel;
        ++channel;
    }
}

std::vector<BissProfile> BissHandle::readProfiles(const std::string& path,
                                                  const std::vector<std::uint16_t>& profileIds) {
    const auto text = biss_lib::tryReadFile(path);
    if (!text) throw rivo::FileNotFound("File: \"" + path + "\" not found.");

    std::vector<BissProfile> profiles(profileIds.size());
    try {
        if (!lookUpProfileIds(*text, profileIds, profiles)) lookUpManufacturers(*text, profiles);
    } catch (const rivo::UsbError&) {
        // The manufacturer lookup reads registers, and a USB failure there says nothing about the
        // file. Handlers are tried in order, so this one has to come before the general one.
        throw;
    } catch (const std::exception&) {
        throw rivo::InvalidFile("Invalid XML file: \"" + path + '"');
    }
    return profiles;
}

void BissHandle::lookUpManufacturers(const std::string& text, std::vector<BissProfile>& profiles) {
    constexpr std::uint32_t mode = biss_api::register_mode::controlCommunication;
    for (std::uint32_t slave = 0; slave < profiles.size(); ++slave) {
        // These reads stand outside the `try`, so a slave that cannot be read ends the lookup for
        // all; only an id that the file lacks is passed over.
        const std::uint16_t manufacturerId = ReadSlaveManufacturerId(mode, slave);
        const std::uint64_t deviceId = ReadSlaveDeviceId(mode, slave);
        try {
            profiles[slave] = biss::readManufacturerFile(text, manufacturerId, deviceId);
        } catch (const biss::BissProfileManufacturerIdNotFound&) {
            // The entry keeps its length of 0, by which `configureFromProfiles` skips the slave.
            continue;  // A slave of another make has no profile here.
        }
    }
}

}  // namespace biss_7lx
