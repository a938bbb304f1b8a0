#include <algorithm>

#include "src/BISS/legacy_biss_handle.h"
#include "src/BISS/text.h"
#include "src/BISS/text_file.h"

namespace legacy {
namespace {

struct DumpRow {
    std::uint8_t address;
    std::string_view description;
    bool fromImage = false;  ///< The other rows always show 0.
};

constexpr std::array<DumpRow, reg::registersPerChannel> channelRows{{
    {reg::channelLength(0), "Config Sensor Data", true},
    {reg::channelCrc(0), "Config Sensor Data CRC", true},
    {reg::channelConversion(0), "Config Data Conversion", true},
    {reg::channelReserved(0), "Reserved"},
}};

/// The registers from the end of the channels up to reg::status; those not listed are reserved.
constexpr std::array<DumpRow, 7> commonRows{{
    {reg::registerAddress, "WNR / REGADR"},
    {reg::registerCount, "REGADR"},
    {reg::channelSelect, "CHSEL"},
    {reg::controlCommunication, "Slave ID"},
    {reg::frequency, "Frequency Division", true},
    {reg::frequencyAgs, "Frequency Division AGS", true},
    {reg::protocolLow, "Reserved", true},
}};

std::string dumpText(const MasterRegisterWords& image) {
    std::string text;
    const auto addLine = [&](std::uint32_t address, const std::string& prefix, const DumpRow& row) {
        text += "Adr.: 0x" + hexDigits(address) + "\tValue: 0x" +
                hexDigits(row.fromImage ? image[address] : 0) + '\t' + prefix + std::string{row.description} +
                "\r\n";
    };

    for (std::uint32_t channel = 0; channel < channelCount; ++channel) {
        const std::string prefix = "SL" + std::to_string(channel + 1) + " / ";
        for (const auto& row : channelRows) {
            addLine(row.address + channel * reg::registersPerChannel, prefix, row);
        }
    }
    for (std::uint8_t address = reg::channelLength(channelCount); address < reg::status; ++address) {
        const auto row = std::ranges::find(commonRows, address, &DumpRow::address);
        addLine(address, "", row != commonRows.end() ? *row : DumpRow{address, "Reserved"});
    }
    addLine(reg::lineControl, "", {reg::lineControl, "CLKENI (Test Modes)", true});
    return text;
}

}  // namespace

Result LegacyBissHandle::SaveMasterConfig(const std::string& fileName) {
    // Without an identified master the image is computed for all channels.
    const std::uint32_t maxDataChannels = master_.maxDataChannels;
    if (maxDataChannels == 0) master_.maxDataChannels = channelCount;
    const Result result = ComputeMasterImage();
    master_.maxDataChannels = maxDataChannels;

    return writeTextFile(fileName, dumpText(masterRegisterImage_)) ? result : Result::InvalidParameter;
}

}  // namespace legacy
