// TPZ7LX_interface's reader of configuration files, and the master drivers with the values that it takes.

#include <exception>

#include "connection/files/configuration_file.h"
#include "tests/fuzz/support/connection_use.h"
#include "tests/fuzz/support/rig.h"

namespace {

using biss_7lx::BissHandle;
using rivo::BISS_Dll::configurationFromXml;
using rivo::BISS_Dll::configurationToXml;

/// False for a text that is malformed; one with a refused value is applied up to there.
bool load(std::string_view text, BissHandle& handle) {
    try {
        configurationFromXml(text, handle);
    } catch (const rivo::InvalidFile&) {
        return false;
    } catch (const std::exception&) {
        return true;
    }
    return true;
}

void loadAndRead(std::string_view text) {
    fuzz::Rig rig{text.size() / 8};
    rig.addSensor();
    const fuzz::Connection connection{rig.interfaceId()};
    BISS_LoadDLLConfig(connection, fuzz::scratch().write("configuration.xml", text).c_str());
    connection.useConfiguration();
}

}  // namespace

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::asText(data, size);
    BissHandle handle;
    if (!load(text, handle)) {
        fuzz::require(handle.frameConfig().records().empty(), "a malformed text configures no channel");
        return 0;
    }
    // A failure here leaves the fuzzer, and is a finding: what has been saved must load.
    BissHandle second;
    configurationFromXml(configurationToXml(handle), second);

    if (fuzz::getsSlowTrial(text)) loadAndRead(text);
    return 0;
}
