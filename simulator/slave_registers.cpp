/*
 * Models a slave's registers in two halves: addresses from 64 up lie in one fixed array, lower
 * ones in the bank that the array's first byte selects. Set-up methods go through operator[] or
 * straight to a bank, while read() and write() log the access before they make it. allows() and
 * spoilsCrc() judge an address and count the faults met; read() and write() do not consult them,
 * so asking is up to the caller.
 */
#include "simulator/slave_registers.h"

#include <numeric>

namespace sim {
namespace {

constexpr std::uint8_t profileIdAddress = 0x42;
constexpr std::uint8_t deviceIdAddress = 0x78;
constexpr std::uint8_t manufacturerIdAddress = 0x7E;

// Both parts of a data sheet begin with their version and their length in banks.
enum SheetEntry { version = 0, lengthInBanks = 1 };
enum CommonEntry { channelCount = 16, slaveCount = 17, bank1 = 20, dataLength1 = 21, crcPolynomial1 = 23 };
enum ProfileEntry { multiturnLength = 10, coarseLength = 12, fineLength = 14 };

}  // namespace

// Looking up an unused bank creates it filled with zeros, even for a read. Addresses from 128 up
// throw std::out_of_range.
std::uint8_t& SlaveRegisters::operator[](std::uint8_t address) {
    if (address >= bankSize) return upperHalf_.at(address - bankSize);
    return bank(upperHalf_[bankSelect - bankSize])[address];
}

void SlaveRegisters::set(std::uint8_t first, std::span<const std::uint8_t> values) {
    for (const auto value : values) (*this)[first++] = value;
}

std::vector<std::uint8_t> SlaveRegisters::get(std::uint8_t first, int length) {
    std::vector<std::uint8_t> values(length);
    for (auto& value : values) value = (*this)[first++];
    return values;
}

// The loop test has already lowered length when the shift is formed: 0x1234 in 2 bytes is shifted
// by 8, then by 0, and gives 0x12, 0x34.
void SlaveRegisters::setBigEndian(std::uint8_t first, int length, std::uint64_t value) {
    while (length-- > 0) (*this)[first++] = static_cast<std::uint8_t>(value >> (8 * length));
}

void SlaveRegisters::setIdentity(const Identity& identity) {
    setBigEndian(profileIdAddress, 2, identity.profileId);
    setBigEndian(deviceIdAddress, 6, identity.deviceId);
    setBigEndian(manufacturerIdAddress, 2, identity.manufacturerId);
}

void SlaveRegisters::setDataSheet(const DataSheet& sheet) {
    (*this)[edsBank] = sheet.commonBank;

    Bank& common = bank(sheet.commonBank);
    common[version] = common[lengthInBanks] = common[channelCount] = common[slaveCount] = 1;
    common[bank1] = sheet.profileBank;
    common[dataLength1] = sheet.dataBits;
    // The polynomial's lowest bit is dropped, so 0x43 is stored as 0x21.
    common[crcPolynomial1] = static_cast<std::uint8_t>(sheet.crcPolynomial >> 1);
    sealBank(sheet.commonBank);

    Bank& profile = bank(sheet.profileBank);
    profile[version] = profile[lengthInBanks] = 1;
    profile[multiturnLength] = sheet.multiturnBits;
    profile[coarseLength] = sheet.coarseBits;
    profile[fineLength] = sheet.fineBits;
    sealBank(sheet.profileBank);
}

void SlaveRegisters::sealBank(std::uint8_t number) {
    Bank& bytes = bank(number);
    // The sum is kept modulo 256 and leaves out the last byte, so sealing twice gives the same
    // result.
    bytes.back() = static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end() - 1, 0));
}

bool SlaveRegisters::allows(int address, bool write) const {
    const bool faulty = refused.contains(address) || (write && readOnly.contains(address));
    if (faulty) ++faultsMet;
    return address < count && !faulty;
}

bool SlaveRegisters::spoilsCrc(int address) const {
    const bool faulty = badCrc.contains(address);
    if (faulty) ++faultsMet;
    return faulty;
}

std::uint8_t SlaveRegisters::read(std::uint8_t address) {
    reads.push_back(address);
    return (*this)[address];
}

void SlaveRegisters::write(std::uint8_t address, std::uint8_t value) {
    writes.push_back({address, value});
    if (stuck.contains(address)) {
        ++faultsMet;
    } else {
        (*this)[address] = value;
    }
}

}  // namespace sim
