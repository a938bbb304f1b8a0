#include "simulator/control_master.h"

#include "simulator/bits.h"
#include "simulator/control_frame.h"

namespace sim {

using namespace control;

namespace {

constexpr int byteBits = dataBits + crcBits;
constexpr int busyLimit = 100;

std::uint32_t withCrc(std::uint32_t bits, int count) {
    return (bits << crcBits) | controlCrc(bits, count);
}

}  // namespace

std::uint32_t ControlMaster::exchange(std::uint32_t bits, int count) {
    std::uint32_t answers = 0;
    for (int index = count - 1; index >= 0; --index) {
        answers = (answers << 1) | (runFrame_(bitOf(bits, index) ? Cdm::one : Cdm::zero) ? 1 : 0);
    }
    return answers;
}

std::uint32_t ControlMaster::sendHeader(std::uint32_t header) {
    runFrame_(Cdm::one);
    return exchange(withCrc(header, headerBits), headerBits + crcBits);
}

AccessResult ControlMaster::access(int id, int address, bool write, std::span<std::uint8_t> data) {
    if (blind_ && !write) return {Outcome::unanswered};
    const std::uint32_t acknowledges = sendHeader((1U << (headerBits - 1)) | (id << addressBits) | address);
    if (!blind_ && !bitOf(acknowledges, headerBits + crcBits - 1 - id)) return {Outcome::unanswered};

    // R, W and the data start bit; the slave echoes R and W one frame late.
    const std::uint32_t direction = write ? 0b01 : 0b10;
    const std::uint32_t echo = exchange((direction << 1) | 1, 3) & 0b11;
    if (!blind_ && echo != direction) return {echo == (direction ^ 1) ? Outcome::refused : Outcome::garbled};

    AccessResult result;
    for (std::uint8_t& byte : data) {
        // The slave answers the start bit of a further byte with 1 when it takes no more.
        if (result.bytes > 0 && runFrame_(Cdm::one) && !blind_) return {Outcome::refused, result.bytes};
        result.outcome = write ? writeByte(byte) : readByte(byte);
        if (result.outcome != Outcome::done) break;
        ++result.bytes;
    }
    return result;
}

bool ControlMaster::awaitStartBit(Cdm cdm) {
    for (int frame = 0; frame < busyLimit; ++frame) {
        if (runFrame_(cdm)) return true;
    }
    return false;
}

ControlMaster::Outcome ControlMaster::writeByte(std::uint8_t value) {
    const std::uint32_t bits = withCrc(value, dataBits);
    const std::uint32_t withStopBit = bits << 1;
    if (blind_) {
        exchange(withStopBit, byteBits + 1);
        return Outcome::done;
    }
    // The first data bit goes out in the frame that brings the slave's start bit.
    if (!awaitStartBit(bitOf(value, dataBits - 1) ? Cdm::one : Cdm::inverseOfCds)) return Outcome::refused;
    return exchange(withStopBit, byteBits) == bits ? Outcome::done : Outcome::garbled;
}

ControlMaster::Outcome ControlMaster::readByte(std::uint8_t& value) {
    if (!awaitStartBit(Cdm::inverseOfCds)) return Outcome::refused;
    const std::uint32_t bits = exchange(0, byteBits);
    if (bits != withCrc(bits >> crcBits, dataBits)) return Outcome::garbled;
    value = static_cast<std::uint8_t>(bits >> crcBits);
    return Outcome::done;
}

AccessResult ControlMaster::command(std::uint8_t selection, int code, bool checkAnswer) {
    sendHeader((selection << commandBits) | code);
    runFrame_(Cdm::one);
    const std::uint32_t answer = selection == 0 ? 0 : exchange(0, selectionBits);
    if (checkAnswer && !blind_ && answer != selection) return {Outcome::unanswered};
    runFrame_(Cdm::one);
    return {};
}

}  // namespace sim
