#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "src/BISS/identification.h"
#include "src/BISS/legacy_biss_handle.h"
#include "src/BISS/line_reader.h"

namespace legacy {

/// What a reader works on and where it leaves its results.
struct Detection {
    LegacyBissHandle& handle;
    LegacySlaveImage& parameters;
    std::array<std::vector<ScdContentXmlClass>, channelCount>& contentDescriptions;
    std::uint32_t channel;
    const Identification& identification;
};

/// What the readers of profile and identifier files share: selecting the devices whose ids match, and the
/// lines that both kinds of file have.
class DeviceReader {
public:
    DeviceReader(const DeviceReader&) = delete;
    DeviceReader& operator=(const DeviceReader&) = delete;
    virtual ~DeviceReader() = default;

    /// Gives true when a device was recognised. What was stored before a malformed line stays.
    bool read();

protected:
    static constexpr std::string_view rootEnd = "*</BiSS-Identifier>*";
    static constexpr std::string_view labelLine = "*<Label*>*";
    static constexpr std::string_view lengthLine = "*<Length*>*";
    static constexpr std::string_view takenFromId = "*source=\"id\"*";
    static constexpr std::string_view markedUnused = "*type=\"unused\"*";

    DeviceReader(const Detection& detection, LineReader& file, std::int32_t idBits)
        : detection_(detection), file_(file), idBits_(idBits) {}

    /// Reads what follows the root line.
    virtual bool readRoot() = 0;

    /// Reads the blocks that the current line of a selected device opens.
    virtual void readBlocks() = 0;
    virtual bool endsScan() const { return false; }
    virtual std::uint32_t appendedId() const = 0;
    virtual std::uint32_t widthAfterDecrement(std::uint32_t width, std::uint32_t decrement) const = 0;
    virtual void markContent(ScdContentXmlClass& content) const = 0;
    virtual std::int32_t scaleOf(std::string_view /*label*/) const { return 0; }

    /// Reads from the current line up to the closing root line or the last; true when a device was completed.
    bool selectDevices();

    void applyLength(std::uint32_t channel, std::uint32_t length);
    void readPolynomial(std::uint32_t channel);
    void readContent(std::uint32_t list);

    /// The Pos attribute, 0 when there is none. Throws MalformedLine unless it is below `limit`.
    std::uint32_t position(std::uint32_t limit);

    /// The bits of the last Id range.
    std::uint8_t rangeBits() const;

    /// As many bits, taken from behind those that the last Id line compared.
    std::uint8_t bitsBehindComparison() const;

    /// Writes the labels of an unrecognised slave and gives false.
    bool reportUnknown(bool manufacturerKnown);

    void setProtocol(std::uint32_t protocol);
    void setValue(std::uint32_t channel, FrameParam id, std::uint32_t value);
    std::uint32_t value(std::uint32_t channel, FrameParam id) const;
    void setLabel(std::uint32_t channel, Label index, std::string_view text, std::uint8_t part = 0);
    std::string label(Label index) const;
    void clearSlaveLabel();

    Detection detection_;
    LineReader& file_;

private:
    void scanForDevice();
    bool readIdList();
    bool compareId();
    void readIdRange();
    bool compareHexDigit(char digit, int bits);
    bool compareBinaryDigit(char digit);
    void skipDevice();
    void readBody();
    void readLabelPart();

    std::int32_t idBits_;
    std::int32_t idOffset_ = 0;
    std::int32_t rangeTop_ = 0;
    std::uint8_t rangeLength_ = 0;
    std::int32_t nesting_ = 0;
    bool deviceCompleted_ = false;
    std::uint32_t width_ = 0;  ///< Of the next content that gives no bit range.
};

}  // namespace legacy
