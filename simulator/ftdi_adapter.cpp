/*
 * Plays the MPSSE engine of the FTDI chip: it cuts the driver's byte stream into commands, which
 * set lines, read them back or clock bits over the SPI link. Bytes arrive in `receive`, which
 * keeps an incomplete command for the next call, runs the complete ones and queues their answers
 * for `transmit` to hand out. The output and direction registers are shared by the line commands
 * and the transfers, since together they decide whether the master is selected. The bit mode has
 * to be set to MPSSE first; until then, incoming bytes are dropped.
 */
#include "simulator/ftdi_adapter.h"

#include <utility>

#include "simulator/world.h"

namespace sim {
namespace {

constexpr std::uint8_t mpsseBitMode = 2;

constexpr std::uint16_t chipSelectLine = 1 << 3;
constexpr std::uint16_t alternativeModeLine = 1 << 9;

constexpr std::uint8_t setLowLines = 0x80;
constexpr std::uint8_t readLowLines = 0x81;
constexpr std::uint8_t setHighLines = 0x82;
constexpr std::uint8_t readHighLines = 0x83;
constexpr std::uint8_t loopbackOff = 0x85;
constexpr std::uint8_t setClockDivisor = 0x86;
constexpr std::uint8_t sendImmediate = 0x87;

// The opcode of a clocked transfer is made of these bits. The edges make no difference to the master.
constexpr std::uint8_t clockEdges = 0x05;
constexpr std::uint8_t countsBits = 0x02;
constexpr std::uint8_t shiftsOut = 0x10;
constexpr std::uint8_t shiftsIn = 0x20;

// At least one direction bit must be set and none outside the mask 0x37: 0x31 is a transfer, while
// 0x80 is not.
bool isTransfer(std::uint8_t opcode) {
    return (opcode & (shiftsOut | shiftsIn)) != 0 &&
           (opcode & ~(clockEdges | countsBits | shiftsOut | shiftsIn)) == 0;
}

// The low byte comes first: operands 0x34 0x12 give 0x1234. The command must have at least three
// bytes.
std::uint16_t operandWord(std::span<const std::uint8_t> command) {
    return static_cast<std::uint16_t>(command[1] | command[2] << 8);
}

/// The size of the command that `stream` begins with; more than the stream has while that cannot be told.
std::size_t commandSize(std::span<const std::uint8_t> stream) {
    const std::uint8_t opcode = stream[0];
    if (opcode == setLowLines || opcode == setHighLines || opcode == setClockDivisor) return 3;
    if (!isTransfer(opcode)) return 1;
    const bool hasData = (opcode & shiftsOut) != 0;
    if ((opcode & countsBits) != 0) return hasData ? 3 : 2;
    // The operand holds the byte count less one, so 0x11 0x02 0x00 announces three data bytes and
    // a size of 3 + 2 + 1 = 6. While the operand itself is incomplete, the answer 3 exceeds what
    // is there and makes `receive` wait.
    return hasData && stream.size() >= 3 ? 3 + std::size_t{operandWord(stream)} + 1 : 3;
}

}  // namespace

FtdiAdapter::FtdiAdapter() : StreamAdapter(AdapterKind::kv1u) {}

std::uint16_t FtdiAdapter::levels() const {
    return (outputs_ & directions_) | (inputLevels & ~directions_);
}

bool FtdiAdapter::alternativeMode() const {
    return (outputs_ & directions_ & alternativeModeLine) != 0;
}

bool FtdiAdapter::masterSelected() const {
    // The line must be both an output and low. After `setBitMode` all lines are inputs, so the
    // master is deselected although the output bits are zero.
    return (~outputs_ & directions_ & chipSelectLine) != 0;
}

void FtdiAdapter::setBitMode(std::uint8_t mode) {
    mpsseOn_ = mode == mpsseBitMode;
    unfinished_.clear();
    outputs_ = 0;
    directions_ = 0;
    clockDivisor_ = 0;
    spi_.select(false);
}

void FtdiAdapter::powerUp() {
    setBitMode(0);
    discardWaiting();
}

void FtdiAdapter::receive(std::span<const std::uint8_t> bytes, bool cut) {
    if (!mpsseOn_) return;
    unfinished_.insert(unfinished_.end(), bytes.begin(), bytes.end());

    Bytes answer;
    // A view into `unfinished_`, which must therefore not change until the loop is done; the bytes
    // used up are erased afterwards in one go.
    std::span<const std::uint8_t> stream = unfinished_;
    while (!stream.empty() && commandSize(stream) <= stream.size()) {
        const auto command = stream.first(commandSize(stream));
        execute(command, answer);
        stream = stream.subspan(command.size());
    }
    // The rest of a cut command never comes, and the PC is not to blame for what would be read in its place.
    unfinished_.erase(unfinished_.begin(), unfinished_.end() - (cut ? 0 : stream.size()));
    if (!answer.empty()) reply(std::move(answer));
}

std::size_t FtdiAdapter::transmit(std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (const std::size_t count = takeBlock(buffer.subspan(filled))) filled += count;
    return filled;
}

void FtdiAdapter::execute(std::span<const std::uint8_t> command, Bytes& answer) {
    if (isTransfer(command[0])) return shift(command, answer);
    switch (command[0]) {
        case setLowLines: setLines(0, command[1], command[2]); break;
        case setHighLines: setLines(8, command[1], command[2]); break;
        case readLowLines: answer.push_back(static_cast<std::uint8_t>(levels())); break;
        case readHighLines: answer.push_back(static_cast<std::uint8_t>(levels() >> 8)); break;
        case setClockDivisor: clockDivisor_ = operandWord(command); break;
        // Nothing is held back for a flush, as `receive` passes on its answers at its end anyway.
        case loopbackOff:
        case sendImmediate: break;
        default: world().reportMisuse("unknown MPSSE opcode " + std::to_string(command[0]));
    }
}

void FtdiAdapter::shift(std::span<const std::uint8_t> command, Bytes& answer) {
    const std::uint8_t opcode = command[0];
    const bool bitwise = (opcode & countsBits) != 0;
    // Both counts are sent less one: 6 means seven bits in a bitwise transfer, and 0x0002 means
    // three bytes in the other kind.
    const int bits = bitwise ? command[1] % 8 + 1 : 8;
    const std::size_t count = bitwise ? 1 : std::size_t{operandWord(command)} + 1;
    const auto data = command.subspan(bitwise ? 2 : 3);

    for (std::size_t i = 0; i < count; ++i) {
        // A transfer that only reads has no data bytes and clocks out zeros.
        const std::uint8_t received = shiftBits(data.empty() ? 0 : data[i], bits);
        if ((opcode & shiftsIn) != 0) answer.push_back(received);
    }
}

std::uint8_t FtdiAdapter::shiftBits(std::uint8_t byte, int count) {
    if (!masterSelected()) idleClocks_ += count;
    // Bits go out from the top of the byte, and the echo returns them right-aligned: three bits of
    // 0xA0 come back as 0x05.
    return echo ? static_cast<std::uint8_t>(byte >> (8 - count)) : spi_.exchange(byte, count);
}

void FtdiAdapter::setLines(int firstLine, std::uint8_t levels, std::uint8_t directions) {
    // Keeps the other half of the lines: for `firstLine` 8 the low 16 bits of the mask are 0x00FF.
    const int others = ~(0xFF << firstLine);
    outputs_ = static_cast<std::uint16_t>((outputs_ & others) | levels << firstLine);
    directions_ = static_cast<std::uint16_t>((directions_ & others) | directions << firstLine);
    // Selection follows only after levels and directions are both stored, so the link never sees a
    // half-made change.
    spi_.select(masterSelected());
}

}  // namespace sim
