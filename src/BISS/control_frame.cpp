#include "src/BISS/control_frame.h"

#include "src/BISS/bit_string.h"
#include "src/BISS/master_registers.h"

namespace legacy {
namespace {

/// The first step of each stretch of a control frame. The slave answers every bit one frame late.
enum Step : std::uint8_t {
    slaveIdBits = 2,  // after the start bit and CTS
    addressBits = 5,
    headerCrcBits = 12,
    readBit = 16,
    writeBit = 17,
    dataStartBit = 18,
    dataBits = 19,  // repeated until the slave's own start bit arrives
    dataCrcBits = 27,
    lastCrcAnswer = 31,
    stopBitAnswer = 32,
    endOfRead = 33,
    endOfWrite = 45,
};

constexpr int headerLength = 11;
constexpr int dataLength = 8;
constexpr int crcLength = 4;
constexpr std::uint8_t slaveIdTopBit = 0x04;
constexpr std::uint8_t addressTopBit = 0x40;
constexpr std::uint8_t dataTopBit = 0x80;
constexpr std::uint8_t maxStartBitWaits = 100;

bool shiftOut(std::uint8_t& field, std::uint8_t topBit) {
    const bool bit = (field & topBit) != 0;
    field = static_cast<std::uint8_t>(field << 1);
    return bit;
}

}  // namespace

std::uint8_t ControlFrame::step(const ControlRequest& request, ControlProgress& progress) {
    if ((request.flags & (control_flag::read | control_flag::write)) != 0) begin(request);

    std::uint8_t next = instruction::GETSENS0;
    if (running()) {
        const bool followsByte = (request.flags & control_flag::nextByte) != 0;
        const bool bit = cdmStep_ < readBit ? nextHeaderBit()
                         : reading()        ? nextReadBit()
                                            : nextWriteBit(followsByte);
        if (bit) {
            next = instruction::GETSENS1;
        } else if (cdmStep_ == dataBits) {
            next = instruction::dataStart;
        }

        if (atLastStep((request.flags & control_flag::moreBytes) != 0)) {
            finish();
        } else {
            ++cdmStep_;
        }
    }
    report(progress);
    return next;
}

Result ControlFrame::evaluate(bool answer, bool last, bool waitForever, ControlProgress& progress) {
    const int sent = cdmStep_ - 1;
    if (!running() || sent < writeBit || sent > stopBitAnswer) return Result::Ok;

    Result result = Result::Ok;
    if (reading() && sent > dataBits) {
        result = receive(sent, answer, last);
    } else if (answer != cdsExpected_ && sent != stopBitAnswer) {
        result = handleWrongAnswer(sent, waitForever, progress);
    }
    if (failed(result)) abandon();
    report(progress);
    return result;
}

void ControlFrame::begin(const ControlRequest& request) {
    cdmCommand_ = (request.flags & control_flag::read) != 0 ? control_flag::read : control_flag::write;
    cdmSlaveId_ = request.slaveId;
    cdmAddress_ = request.address;
    cdmData_ = reading() ? 0 : request.data;
    cdmStep_ = (request.flags & control_flag::nextByte) != 0 ? dataStartBit : 0;
    cdsWaitCount_ = 0;
    cdmBits_.assign(headerLength, '0');
    cdsCrcBits_.assign(crcLength, '0');
    cdmDone_ = false;
}

bool ControlFrame::nextHeaderBit() {
    if (cdmStep_ >= headerCrcBits) return crcBit(cdmStep_ - headerCrcBits);
    if (cdmStep_ < slaveIdBits) {
        cdmBits_.back() = '1';
        return true;
    }

    const bool bit =
        cdmStep_ < addressBits ? shiftOut(cdmSlaveId_, slaveIdTopBit) : shiftOut(cdmAddress_, addressTopBit);
    const int bitsLeft = headerCrcBits - 1 - cdmStep_;
    cdmBits_[bitsLeft] = bitCharacter(bit);
    if (bitsLeft == 0) cdmCrcBits_ = CrcOfBitString(cdmBits_, controlCrcPolynomial);
    return bit;
}

bool ControlFrame::nextWriteBit(bool followsByte) {
    if (cdmStep_ == readBit) return false;
    if (cdmStep_ < dataBits) {
        // The start bit is answered with the echo of W, or with the stop bit of the byte before.
        cdsExpected_ = cdmStep_ == dataStartBit && !followsByte;
        return true;
    }
    if (cdmStep_ < dataCrcBits) return nextDataBit();
    if (cdmStep_ > lastCrcAnswer) {
        cdsExpected_ = false;
        return false;
    }

    const int index = cdmStep_ - dataCrcBits;
    cdsExpected_ = index == 0 ? (cdmData_ & dataTopBit) != 0 : crcBit(index - 1);
    return index < crcLength && crcBit(index);
}

// The byte is shifted one step late, so that its first bit can be repeated while the slave is busy.
bool ControlFrame::nextDataBit() {
    cdsExpected_ = cdmStep_ == dataBits || shiftOut(cdmData_, dataTopBit);

    const bool bit = (cdmData_ & dataTopBit) != 0;
    const int bitsLeft = dataCrcBits - 1 - cdmStep_;
    cdmBits_[bitsLeft] = bitCharacter(bit);
    if (bitsLeft == 0) computeDataCrc();
    return bit;
}

bool ControlFrame::nextReadBit() {
    if (cdmStep_ != readBit) cdsExpected_ = cdmStep_ != dataStartBit;
    return cdmStep_ == readBit || cdmStep_ == dataStartBit;
}

// A CRC travels inverted, its highest power first.
bool ControlFrame::crcBit(int index) const {
    return cdmCrcBits_[crcLength - 1 - index] == '0';
}

bool ControlFrame::atLastStep(bool moreBytes) const {
    if (reading()) return cdmStep_ == endOfRead;
    return cdmStep_ == endOfWrite || (moreBytes && cdmStep_ == lastCrcAnswer);
}

void ControlFrame::computeDataCrc() {
    cdmCrcBits_ = CrcOfBitString(std::string_view{cdmBits_}.substr(0, dataLength), controlCrcPolynomial);
}

Result ControlFrame::handleWrongAnswer(int sent, bool waitForever, ControlProgress& progress) {
    if (sent != dataBits) {
        progress.failingStep = static_cast<std::uint8_t>(sent);
        return sent == dataStartBit ? Result::RegError : Result::RegCommFailed;
    }

    if (cdsWaitCount_ >= maxStartBitWaits) return Result::RegError;
    cdmStep_ = dataBits;
    if (!waitForever) ++cdsWaitCount_;
    return Result::Ok;
}

Result ControlFrame::receive(int sent, bool answer, bool last) {
    if (sent <= dataCrcBits) {
        cdmData_ = static_cast<std::uint8_t>(cdmData_ << 1 | (answer ? 1 : 0));
        cdmBits_[dataCrcBits - sent] = bitCharacter(answer);
    } else if (sent <= lastCrcAnswer) {
        cdsCrcBits_[lastCrcAnswer - sent] = bitCharacter(!answer);
    }
    if (sent != lastCrcAnswer) return Result::Ok;

    computeDataCrc();
    if (cdmCrcBits_ != cdsCrcBits_) return Result::RegCommFailed;
    if (last) finish();
    return Result::Ok;
}

void ControlFrame::finish() {
    cdmDone_ = true;
    cdmCommand_ = 0;
}

void ControlFrame::report(ControlProgress& progress) const {
    progress.done = cdmDone_;
    if (cdmDone_) progress.data = cdmData_;
}

}  // namespace legacy
