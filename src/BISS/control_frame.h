#pragma once

#include <cstdint>
#include <string>

#include "src/BISS/result.h"

namespace legacy {

/// The bits of ControlRequest::flags. Without `read` or `write` the running access goes on.
namespace control_flag {

inline constexpr std::uint8_t read = 0x01;
inline constexpr std::uint8_t write = 0x02;
inline constexpr std::uint8_t moreBytes = 0x04;  ///< A write ends without its closing idle frames.
inline constexpr std::uint8_t nextByte = 0x08;   ///< The header has been sent with an earlier byte.

}  // namespace control_flag

struct ControlRequest {
    std::uint8_t flags = 0;
    std::uint8_t slaveId = 0;
    std::uint8_t address = 0;
    std::uint8_t data = 0;
};

struct ControlProgress {
    bool done = false;
    std::uint8_t data = 0;  ///< The byte that a read has received, once it is done.
    std::uint8_t failingStep = 0;
};

/// The access to one slave register that the library clocks out itself, one bit per BiSS frame.
class ControlFrame {
public:
    /// Gives the master instruction that sends the next control bit.
    std::uint8_t step(const ControlRequest& request, ControlProgress& progress);

    /// Judges the slave's answer in the frame just run. With `last` a read is done as soon as its CRC is in.
    Result evaluate(bool answer, bool last, bool waitForever, ControlProgress& progress);

    bool running() const { return cdmCommand_ != 0; }
    bool reading() const { return cdmCommand_ == control_flag::read; }
    void abandon() { cdmCommand_ = 0; }

private:
    void begin(const ControlRequest& request);
    bool nextHeaderBit();
    bool nextWriteBit(bool followsByte);
    bool nextDataBit();
    bool nextReadBit();
    bool crcBit(int index) const;
    bool atLastStep(bool moreBytes) const;
    void computeDataCrc();
    Result handleWrongAnswer(int sent, bool waitForever, ControlProgress& progress);
    Result receive(int sent, bool answer, bool last);
    void finish();
    void report(ControlProgress& progress) const;

    std::uint8_t cdmStep_ = 0;
    std::uint8_t cdmData_ = 0;
    bool cdsExpected_ = false;
    std::uint8_t cdmAddress_ = 0;
    std::uint8_t cdmSlaveId_ = 0;
    std::uint8_t cdmCommand_ = 0;
    std::string cdmBits_;
    std::string cdsCrcBits_;
    std::string cdmCrcBits_;
    std::uint8_t cdsWaitCount_ = 0;
    bool cdmDone_ = false;
};

}  // namespace legacy
