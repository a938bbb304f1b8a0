// Haldrik's readers of profile and identifier files, and the detection that builds on them.

#include "tests/fuzz/support/haldrik_use.h"

namespace {

using namespace legacy;

// `fuzz::identity` as the readers take it.
constexpr Identification profileId{0x1A, 0x5D};
constexpr Identification deviceId{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x1A, 0x2B};

template <typename Reader>
bool recognises(Reader reader, const Identification& identification, std::string_view text) {
    LegacyBissHandle handle;
    LineReader file{text};
    const bool recognised = (handle.*reader)(text.size() % channelCount, identification, file);
    handle.ApplyDetectedChannels(channelCount);
    return recognised;
}

/// The file's name tells the handle which reader to use.
void detectAndRead(std::string_view fileName, std::string_view text) {
    fuzz::Rig rig{0};
    rig.addSensor();
    LegacyBissHandle handle;
    fuzz::openAdapter(handle, rig);
    std::int32_t channels = 0;
    handle.AutoDetection(fuzz::scratch().write(fileName, text), channels);
    fuzz::require(channels >= 0 && channels <= static_cast<std::int32_t>(channelCount), "at most 8 channels");
    fuzz::useConfiguration(handle);
}

}  // namespace

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::asText(data, size);
    const bool byProfile = recognises(&LegacyBissHandle::ReadProfileFile, profileId, text);
    const bool byIdentifier = recognises(&LegacyBissHandle::ReadIdentifierFile, deviceId, text);
    if ((byProfile || byIdentifier) && fuzz::getsSlowTrial(text)) {
        detectAndRead(byProfile ? "profile.xml" : "idbiss.xml", text);
    }
    return 0;
}
