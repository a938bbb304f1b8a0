/*
 * Sends BiSS commands to the slaves chosen by the bits of idl, in the way the adapter allows. On a
 * USB adapter the master builds the control frame itself from a few registers. On a KV1U every
 * control bit is a frame of its own, so the CRC, the acknowledgement and the final execute bit are
 * handled here, with RunInstruction as the single step. TranslateStatus is separate and turns
 * status numbers into results.
 */
#include "src/BISS/bit_string.h"
#include "src/BISS/legacy_biss_handle.h"
#include "src/BISS/master_steps.h"
#include "src/BISS/register_transfer.h"

namespace legacy {
namespace {

constexpr std::uint8_t idlBits = 8;
constexpr std::uint8_t commandBits = 2;
constexpr std::uint32_t maxIdl = 0xFF;
constexpr std::uint8_t maxCommand = 3;
constexpr std::int64_t instructionWaitTicks = 500;

/// With the eight frames of the acknowledgement, these end a command that is not to be executed.
constexpr int cancelFrames = 7;

std::string idleBits(int frames) {
    return std::string(frames, '0');
}

/// The control bits of a command in the order of sending, up to the start bit of the acknowledgement.
std::string commandFrame(std::uint32_t idl, std::uint32_t command) {
    // The ids go out from slave 0 upward, but the command from its high bit: idl 0x01 with command
    // 2 gives "01000000010".
    const std::string fields =
        '0' + BuildBitString(idl, idlBits, false) + BuildBitString(command, commandBits, true);
    // The CRC takes its data from the last character to the first, so the text is turned round to
    // feed the bits in the order of sending.
    const std::string crc = CrcOfBitString(std::string{fields.rbegin(), fields.rend()}, controlCrcPolynomial);

    // The zeros let an earlier control frame run out, so that the slaves take the following 1 as a
    // start bit.
    std::string bits = idleBits(controlTimeoutFrames) + '1' + fields;
    // The CRC goes out inverted and from its highest coefficient, which is the last character.
    for (auto bit = crc.rbegin(); bit != crc.rend(); ++bit) bits += bitCharacter(*bit == '0');
    return bits + '1';
}

// Stops at the first failure, with the rest of the bits unsent.
Result sendBits(LegacyBissHandle& handle, std::string_view bits) {
    for (const char bit : bits) {
        const Result result =
            handle.RunInstruction(bit == '1' ? instruction::GETSENS1 : instruction::GETSENS0);
        if (failed(result)) return result;
    }
    return Result::Ok;
}

// Runs one frame for each of the eight ids, slave 0 first, and looks only at the selected ones. It
// goes on after a missing answer, because the ending that follows relies on all eight frames. It
// never sets acknowledged to true, so the caller has to start with that.
Result readAcknowledgement(LegacyBissHandle& handle, std::uint32_t idl, bool& acknowledged) {
    for (const char selected : BuildBitString(idl, idlBits, false)) {
        if (auto result = sendBits(handle, "0"); failed(result)) return result;

        std::uint32_t status = 0;
        handle.ReadMasterRegister(reg::registerStatus, status);
        if (selected == '1' && (status & register_status_bit::REG) == 0) acknowledged = false;
    }
    return Result::Ok;
}

/// The master sends its register buffer from the top bit, and the line wants slave 0 first.
std::uint8_t reversed(std::uint32_t idl) {
    Value64 bits;
    bits.parse(BuildBitString(idl, idlBits, false));
    return static_cast<std::uint8_t>(bits.low());
}

}  // namespace

Result LegacyBissHandle::SendCommand(std::uint32_t idl, std::uint32_t command) {
    if (isUsbAdapter(interfaceType_)) return SendUsbCommand(idl, command);
    if (isKv1u(interfaceType_)) return SendCdmCommand(idl, command);
    return Result::InvalidInterface;
}

Result LegacyBissHandle::SendUsbCommand(std::uint32_t idl, std::uint32_t command) {
    // With an idl of 0 no slave is selected, so the addressed bit stays off. The mask keeps a
    // larger command from spilling into the neighbouring control bits.
    const auto mode = static_cast<std::uint8_t>(control_bit::bissC | (idl != 0 ? control_bit::addressed : 0) |
                                                (command & maxCommand) << control_bit::commandShift);
    const std::array<RegisterPair, 3> description{
        {{reg::controlCommunication, controlByte(mode, 0, parameters_.setting(ComParam::EnMo))},
         {reg::frequencyAgs, static_cast<std::uint8_t>(parameters_.setting(ComParam::FreqAgsReg))},
         {reg::registerData, reversed(idl)}}};

    std::uint32_t status = 0;
    if (auto result = runUsbTransfer(description, status); failed(result)) return result;
    WriteUsbInstruction(false, false);

    const Result result = transferResult(status);
    if (!failed(result)) return Result::Ok;
    // A communication failure keeps its own result; any other failure of the transfer is reported
    // as a register error.
    return resetAfterFailure(result == Result::CommFailed ? result : Result::RegError);
}

Result LegacyBissHandle::SendCdmCommand(std::uint32_t idl, std::uint32_t command) {
    if (idl > maxIdl || static_cast<std::uint8_t>(command) > maxCommand) return Result::InvalidParameter;

    std::uint32_t version = 0;
    ReadMasterRegister(reg::version, version);
    if (auto result = sendBits(*this, commandFrame(idl, command)); failed(result)) return result;

    bool acknowledged = true;
    // A command without selected slaves has no acknowledgement to read, so it always goes on to be
    // executed.
    if (idl != 0) {
        if (auto result = readAcknowledgement(*this, idl, acknowledged); failed(result)) return result;
    }
    // The 1 has the command executed, and the zeros after it close the control frame. After a
    // missing acknowledgement, 8 + 7 = 15 frames of zeros follow the start bit instead.
    return sendBits(*this, acknowledged ? '1' + idleBits(controlTimeoutFrames) : idleBits(cancelFrames));
}

// Returns only when the transmission has ended, so the next bit of a command cannot overtake this
// one.
Result LegacyBissHandle::RunInstruction(std::uint8_t instruction) {
    if (auto result = writeInstruction(*this, instruction); failed(result)) return result;
    if (auto result = awaitInstruction(*this, instructionWaitTicks).result; failed(result)) return result;
    return awaitEndOfTransmission(*this).result;
}

Result LegacyBissHandle::TranslateStatus(std::uint32_t status) {
    using enum BISS_ErrorEnum;
    // The status is the index, so the order and the repeated entries matter: 2 and 3 both mean
    // InterfaceNotFound. A status of 16 or more gives MasterCommFailed.
    constexpr std::array results{Ok,
                                 InvalidHandle,
                                 InterfaceNotFound,
                                 InterfaceNotFound,
                                 InterfaceDriverNotFound,
                                 InvalidValue,
                                 InvalidValue,
                                 InvalidValue,
                                 MasterCommFailed,
                                 MasterCommFailed,
                                 MasterCommFailed,
                                 MasterCommFailed,
                                 InvalidInterface,
                                 FileNotFound,
                                 InvalidFile,
                                 VerifyFailed};
    return status < results.size() ? results[status] : MasterCommFailed;
}

}  // namespace legacy
