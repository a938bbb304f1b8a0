// TPZ7LX_interface's readers of profile and manufacturer files, and the detection that builds on them.

#include <exception>

#include "connection/files/profile_file.h"
#include "tests/fuzz/support/connection_use.h"
#include "tests/fuzz/support/rig.h"

namespace {

/// Detection turns every standard exception of the readers into "invalid file".
template <typename Read>
bool describesChannel(Read read) {
    try {
        return read().length != 0;
    } catch (const std::exception&) {
        return false;
    }
}

void detectAndRead(std::string_view text) {
    fuzz::Rig rig{0};
    rig.addSensor();
    const fuzz::Connection connection{rig.interfaceId()};
    int slaves = 0;
    BISS_AutoDetection(connection, fuzz::scratch().write("profile.xml", text).c_str(), &slaves, 0);
    connection.useConfiguration();
}

}  // namespace

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz::identity;
    const auto text = fuzz::asText(data, size);
    const bool described =
        describesChannel([&] { return biss::readProfileFile(text, identity.profileId); }) ||
        describesChannel(
            [&] { return biss::readManufacturerFile(text, identity.manufacturerId, identity.deviceId); });
    if (described && fuzz::getsSlowTrial(text)) detectAndRead(text);
    return 0;
}
