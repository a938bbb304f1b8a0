#include "connection/eds/eds_image.h"

#include <numeric>
#include <string>

#include "connection/eds/eds_parameters.h"
#include "protocol/rv_exception.h"

namespace biss::eds {
namespace {

void checkAddress(std::uint8_t address) {
    if (address >= registersPerBank) {
        throw rivo::InvalidAddress("Invalid EDS register address " + std::to_string(address));
    }
}

void checkSum(const std::vector<std::uint8_t>& bytes) {
    const auto sum = std::accumulate(bytes.begin(), bytes.begin() + EdsPart::checksumRegister, 0U);
    if (static_cast<std::uint8_t>(sum) != bytes[EdsPart::checksumRegister]) throw rivo::InvalidEdsCheckSum();
}

}  // namespace

void EdsPart::writeRegister(const std::uint8_t& address, std::uint8_t value) {
    checkAddress(address);
    if (address == checksumRegister) return;
    data_[checksumRegister] = static_cast<std::uint8_t>(data_[checksumRegister] - data_[address] + value);
    data_[address] = value;
}

std::uint8_t EdsPart::readRegister(const std::uint8_t& address) {
    checkAddress(address);
    return data_[address];
}

const std::vector<std::uint8_t>& EdsPart::image() const {
    checkSum(data_);
    return data_;
}

void EdsPart::loadImage(std::vector<std::uint8_t> bytes) {
    if (bytes.size() != registersPerBank) throw rivo::InvalidValue("Incompatible EDS Profile data.");
    checkSum(bytes);
    data_ = std::move(bytes);
}

void SimpleEdsContainer::writeRegister(const EDSBankRegisterAddress& address, std::uint8_t value) {
    partOfBank(address.bank, "Writing to").writeRegister(address.registerNumber, value);
}

std::uint8_t SimpleEdsContainer::readRegister(const EDSBankRegisterAddress& address) {
    return partOfBank(address.bank, "Reading from").readRegister(address.registerNumber);
}

std::uint64_t SimpleEdsContainer::parameter(std::uint64_t id) {
    const auto& field = DataBase::parameterById().at(id);
    return field.readFrom(part(field.part()));
}

void SimpleEdsContainer::setParameter(std::uint64_t id, std::uint64_t value) {
    const auto& field = DataBase::parameterById().at(id);
    field.writeTo(part(field.part()), value);
}

EdsPart& SimpleEdsContainer::partOfBank(std::uint8_t bank, const char* access) {
    const auto which = static_cast<Part>(bank);
    if (which != Part::common && which != Part::bp) {
        throw rivo::InvalidAddress(std::string{access} + " invalid Eds-Bank Address '" +
                                   std::to_string(bank) + "'! Only 0 (common-part) and 1 (bp-part) allowed.");
    }
    return part(which);
}

}  // namespace biss::eds
