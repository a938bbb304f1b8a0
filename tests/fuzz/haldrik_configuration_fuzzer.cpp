// Haldrik's reader of configuration files, and the handle with the values that it takes.

#include "src/BISS/configuration_file.h"
#include "tests/fuzz/support/haldrik_use.h"

namespace {

void loadAndRead(const std::string& path, std::size_t hardware) {
    fuzz::Rig rig{hardware};
    rig.addSensor();
    legacy::LegacyBissHandle handle;
    fuzz::openAdapter(handle, rig);
    handle.LoadDLLConfig(path);
    fuzz::useConfiguration(handle);
}

}  // namespace

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::asText(data, size);
    // Through a file, so that byte order marks are decoded too.
    const std::string path = fuzz::scratch().write("configuration.xml", text);
    legacy::LegacyBissHandle handle;
    const bool loaded = !failed(handle.LoadDLLConfig(path));
    handle.ComputeMasterImage();
    if (loaded && fuzz::getsSlowTrial(text)) loadAndRead(path, size / 8);
    return 0;
}
