#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "connection/api/dispatcher.h"
#include "connection/biss_api.h"

using Result = BISS_ErrorEnum;
using Com = BISS_ComParamEnum;
using Frame = BISS_FrameParamEnum;
using Words = std::vector<std::uint32_t>;

inline void PrintTo(Result result, std::ostream* stream) {
    *stream << "result " << static_cast<int>(result);
}

/// The thrower's text of the failure that ended the latest call.
inline std::string lastDetail() {
    return rivo::BISS_Dll::status().detail();
}

#define EXPECT_OK(call) EXPECT_EQ(call, Result::ok) << lastDetail()
#define ASSERT_OK(call) ASSERT_EQ(call, Result::ok) << lastDetail()

/// The call gives this result, for a failure with this detail text.
#define EXPECT_FAILURE(call, result, detail) \
    do {                                     \
        EXPECT_EQ(call, result);             \
        EXPECT_EQ(lastDetail(), detail);     \
    } while (false)

/// A caller's text buffer of `size` bytes, and behind it a guard to which no entry may write.
class GuardedText {
public:
    explicit GuardedText(std::size_t size) : size_(size), bytes_(size + guardSize, guard) {}

    char* data() { return bytes_.data(); }
    std::size_t size() const { return size_; }

    /// The text up to its terminator, or a note that the buffer holds none.
    std::string text() const {
        const auto end = std::find(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(size_), '\0');
        return end == bytes_.begin() + static_cast<std::ptrdiff_t>(size_) ? "(not terminated)"
                                                                          : std::string{bytes_.begin(), end};
    }

    bool guardIntact() const {
        return std::all_of(bytes_.begin() + static_cast<std::ptrdiff_t>(size_), bytes_.end(),
                           [](char byte) { return byte == guard; });
    }

private:
    static constexpr char guard = '#';
    /// Longer than any text of the tests, so that an overrun stays inside it.
    static constexpr std::size_t guardSize = 1024;

    std::size_t size_;
    std::vector<char> bytes_;
};

/// An open handle of the interface, with short forms of the calls that only prepare or inspect.
class Connection {
public:
    Connection() { EXPECT_OK(BISS_Open(&handle_)); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { EXPECT_OK(BISS_Close(handle_)); }

    operator int() const { return handle_; }
    biss_7lx::BissHandle& object() const { return rivo::BISS_Dll::registry().find(handle_)->handle(); }

    void set(Com id, std::uint32_t value) const { EXPECT_OK(BISS_SetComParam(handle_, id, value)); }
    void set(std::uint32_t channel, Frame id, std::uint32_t value) const {
        EXPECT_OK(BISS_SetFrameParam(handle_, channel, id, value));
    }

    std::uint32_t get(Com id) const { return output(BISS_GetComParam, id); }
    std::uint32_t get(std::uint32_t channel, Frame id) const {
        return output(BISS_GetFrameParam, channel, id);
    }

    /// What an entry stores through its last argument.
    template <typename Entry, typename... Arguments>
    std::uint32_t output(Entry entry, Arguments... arguments) const {
        std::uint32_t value = 0xDEADBEEF;
        EXPECT_OK(entry(handle_, arguments..., &value));
        return value;
    }

    void setContentLengths(std::uint32_t channel, const Words& lengths) const {
        set(channel, Frame::contentCount, 0);
        for (std::uint32_t i = 0; i < lengths.size(); ++i) {
            const std::uint32_t params[] = {0, lengths[i], 0, 0};
            EXPECT_OK(BISS_SetScdContentParams(handle_, channel, i, params));
        }
    }

    /// The manufacturer label, the slave label and the third label.
    std::vector<std::string> labels(std::uint32_t slave) const {
        char texts[3][64] = {"?", "?", "?"};
        EXPECT_OK(BISS_GetSlaveLabel(handle_, slave, texts[0], sizeof texts[0], texts[1], sizeof texts[1],
                                     texts[2], sizeof texts[2]));
        return {texts[0], texts[1], texts[2]};
    }

    /// The manufacturer and the slave label of a channel and the label of its first content are `label`, too
    /// long for buffers of 64 bytes: each is cut to fit, and the guard behind it stays untouched.
    void expectLabelsCut(std::uint32_t channel, const std::string& label) const {
        GuardedText maker{64}, slave{64}, content{64};
        const char* const cut = "Text buffer too small: the text was cut";
        EXPECT_FAILURE(BISS_GetSlaveLabel(handle_, channel, maker.data(), maker.size(), slave.data(),
                                          slave.size(), nullptr, 0),
                       Result::invalidParameter, cut);
        EXPECT_FAILURE(
            BISS_GetScdContentLabels(handle_, channel, 0, content.data(), content.size(), nullptr, 0),
            Result::invalidParameter, cut);
        for (const auto* buffer : {&maker, &slave, &content}) {
            EXPECT_TRUE(buffer->guardIntact());
            EXPECT_EQ(buffer->text(), label.substr(0, 63));
        }
    }

    /// Each content of a channel as its label, a colon and its length.
    std::vector<std::string> contents(std::uint32_t channel) const {
        std::vector<std::string> found;
        for (std::uint32_t i = 0; i < get(channel, Frame::contentCount); ++i) {
            char label[64] = {};
            std::uint32_t params[4] = {};
            EXPECT_OK(BISS_GetScdContentLabels(handle_, channel, i, label, sizeof label, nullptr, 0));
            EXPECT_OK(BISS_GetScdContentParams(handle_, channel, i, params));
            found.push_back(std::string{label} + ':' + std::to_string(params[1]));
        }
        return found;
    }

    /// The contents of a channel in the first buffered frame.
    Words contentValues(std::uint32_t channel) const {
        Words values(get(channel, Frame::contentCount));
        EXPECT_OK(BISS_GetScdContent(handle_, channel, values.data()));
        return values;
    }

private:
    int handle_ = 0;
};

/// The outputs of one call of `BISS_ReadSCD`.
struct Cycle {
    explicit Cycle(int handle, std::uint32_t mode = 0)
        : result(BISS_ReadSCD(handle, high.data(), low.data(), &crcStatus, mode, &registerDone)) {}

    std::array<std::uint32_t, 8> high{};
    std::array<std::uint32_t, 8> low{};
    std::uint32_t crcStatus = 99;
    std::uint32_t registerDone = 99;
    Result result;
};

/// The outputs of one call of `BISS_ReadSCDFrames`.
struct FrameRun {
    FrameRun(int handle, std::uint32_t count)
        : high(count),
          low(count),
          counters(count),
          status(count),
          result(BISS_ReadSCDFrames(handle, count, high.data(), low.data(), counters.data(), status.data())) {
    }

    Words high, low, counters, status;
    Result result;
};
