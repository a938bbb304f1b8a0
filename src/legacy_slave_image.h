#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "src/BISS/master_registers.h"
#include "src/BISS/parameter_ids.h"
#include "src/BISS/result.h"
#include "src/eds_parameters.h"

namespace legacy {

/// The handle's store: communication and frame parameters, and the image of the slave's data sheet.
class LegacySlaveImage {
public:
    static constexpr std::uint32_t channelValueCount = 9;
    static constexpr std::uint32_t imageSize = 2048;
    static constexpr std::uint32_t bankSize = 64;
    static constexpr std::uint32_t checksumByte = bankSize - 1;
    static constexpr std::uint32_t maxEdsLength = 4;
    static constexpr std::uint32_t maxProfileBanks = 3;
    static constexpr std::uint32_t erasedByte = 0xFF;

    /// A bank pointer of 0 or 255 points to nothing.
    static constexpr bool isBank(std::uint32_t pointer) { return pointer != 0 && pointer != erasedByte; }

    LegacySlaveImage();

    Result SetSetting(ComParam id, std::uint32_t value);
    Result GetSetting(ComParam id, std::uint32_t& value) const;
    Result SetFrameValue(std::uint32_t channel, FrameParam id, std::uint32_t value,
                         Table table = Table::active);
    Result GetFrameValue(std::uint32_t channel, FrameParam id, std::uint32_t& value,
                         Table table = Table::active) const;
    Result SetChannelValue(std::uint32_t row, std::uint32_t id, std::uint32_t value);
    Result GetChannelValue(std::uint32_t row, std::uint32_t id, std::uint32_t& value) const;

    /// The getters' values, for callers that have no use for the code: 0 where the getter fails.
    std::uint32_t setting(ComParam id) const;
    std::uint32_t frameValue(std::uint32_t channel, FrameParam id, Table table = Table::active) const;
    std::uint32_t edsParameter(EdsParam number) const;

    Result SetImageByte(std::uint32_t index, std::uint32_t value);
    Result GetImageByte(std::uint32_t index, std::uint32_t& value) const;
    Result SetEdsParameter(EdsParam number, std::uint32_t value);
    Result GetEdsParameter(EdsParam number, std::uint32_t& value) const;
    void WriteField(std::uint32_t byte, std::uint32_t msb, std::uint32_t length, std::uint32_t value,
                    std::uint8_t& bytesWritten, bool ascending);
    std::uint32_t ReadField(std::uint32_t byte, std::uint32_t msb, std::uint32_t length,
                            bool ascending) const;
    Result UpdateBankChecksums();

    /// Whether the start bank and the length are those of a data sheet.
    bool holdsEds() const;

    /// What the data sheet says, which may be more than maxProfileBanks; 1 when that cannot be located.
    std::uint32_t profileBankCount() const;

    /// The sum of an image bank's first 63 bytes.
    std::uint8_t bankChecksum(std::uint32_t bank) const;

    /// The CRC of the words' low bytes, most significant bit first; the polynomial has its top term.
    static Result ComputeCrc(std::uint32_t polynomial, std::uint32_t start,
                             std::span<const std::uint32_t> data, std::uint32_t& crc);

    /// Lays the words' low bytes over what the file holds. Refused when either reaches beyond 40,000 bytes.
    static Result WriteHexFile(const std::string& fileName, std::uint32_t start,
                               std::span<const std::uint32_t> data);

    /// Delivers `count` bytes from `start`, or with `overlay` all bytes from address 0 up to the first gap,
    /// and never more than `data` holds. `count` receives the number delivered.
    static Result ReadHexFile(const std::string& fileName, std::uint32_t start, std::uint32_t& count,
                              std::span<std::uint32_t> data, bool overlay);

    Result SaveImage(const std::string& fileName) const;
    Result LoadImage(const std::string& fileName);

private:
    template <std::uint32_t Count>
    using PerChannel = std::array<std::array<std::uint32_t, Count>, channelCount>;

    Result locate(EdsParam number, EdsDescriptor& field) const;

    std::array<std::uint32_t, comParamCount> settings_{};
    std::array<PerChannel<frameParamCount>, tableCount> frameTable_{};
    PerChannel<channelValueCount> channelTable_{};
    std::array<std::uint32_t, imageSize> image_{};
};

}  // namespace legacy
