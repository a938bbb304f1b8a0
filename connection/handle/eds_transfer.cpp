#include "connection/eds/eds_parameters.h"
#include "connection/handle/biss_handle.h"
#include "protocol/rv_exception.h"

namespace biss_7lx {
namespace {

using biss::eds::Part;
namespace eds = biss::eds::DataBase;

constexpr std::uint32_t mode = biss_api::register_mode::controlCommunication;
constexpr std::uint64_t maxEdsBanks = 4;
constexpr std::uint64_t maxProfileBanks = 3;

/// A bank number of all zeros or all ones was never programmed.
bool isDefinedBank(std::uint64_t bank) {
    constexpr std::uint64_t erased = 0xFF;
    return bank != 0 && bank != erased;
}

std::uint32_t checkedProfileBank(biss::eds::SimpleEdsContainer& image, std::uint32_t startBank,
                                 const char* detail) {
    const auto bank = static_cast<std::uint32_t>(image.parameter(eds::BANK1));
    if (!isDefinedBank(bank) || bank == startBank) throw rivo::InvalidEds(detail);
    return bank;
}

}  // namespace

void BissHandle::ReadEdsParams(std::uint32_t slave) {
    const std::uint32_t startBank = ReadSlaveRegister(mode, slave, slave_register::edsStartBank, 1).front();
    if (!isDefinedBank(startBank)) throw rivo::EdsUndefined("Start Address not defined.");
    if (!edsConfig_.startBank.validate(startBank)) throw rivo::InvalidEds("Invalid Eds address.");
    edsConfig_.startBank.store(startBank);

    readEdsPart(slave, startBank, Part::common);
    readEdsPart(slave, checkedProfileBank(edsImage(), startBank, "Invalid BP-Bank-Address."), Part::bp);
}

void BissHandle::WriteEdsParams(std::uint32_t slave) {
    const std::uint32_t startBank = edsConfig_.startBank.get();
    if (!edsConfig_.startBank.isValid() || !isDefinedBank(startBank)) {
        throw rivo::InvalidEds("Address '" + std::to_string(startBank) + "' not valid.");
    }
    const std::uint64_t edsBanks = edsImage().parameter(eds::EDS_LEN);
    if (edsBanks == 0 || edsBanks > maxEdsBanks) throw rivo::InvalidEds("Invalid Eds-length.");
    if (edsImage().parameter(eds::BP_LEN) > maxProfileBanks) throw rivo::InvalidEds("Invalid BP-length.");
    const std::uint32_t profileBank = checkedProfileBank(edsImage(), startBank, "Invalid Bp-Bank-Address.");

    WriteSlaveRegister(mode, slave, slave_register::edsStartBank, {static_cast<std::uint8_t>(startBank)});
    writeEdsPart(slave, startBank, Part::common);
    writeEdsPart(slave, profileBank, Part::bp);
}

void BissHandle::readEdsPart(std::uint32_t slave, std::uint32_t bank, Part part) {
    SelectSlaveBank(slave, bank);
    edsImage().loadPartImage(
        part, ReadSlaveRegister(mode, slave, slave_register::bankWindow, biss::eds::registersPerBank));
}

void BissHandle::writeEdsPart(std::uint32_t slave, std::uint32_t bank, Part part) {
    SelectSlaveBank(slave, bank);
    VerifyRegister(mode, slave, slave_register::bankWindow, edsImage().partImage(part));
}

}  // namespace biss_7lx
