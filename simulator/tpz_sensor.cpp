/*
 * Simulates a sensor whose frame layout is decoded from the registers of bank 0 for each frame, so
 * a register write shapes the next one. configure() packs a format into those registers, seals
 * them with a check byte and copies them to the stored area, from which powerCycle() loads them
 * back. appendData() joins extension and position into one word and hands it to the BiSS or the
 * SSI layout. configured_ decides whether the output is driven at all.
 */
#include "simulator/tpz_sensor.h"

#include <algorithm>

namespace sim {
namespace {

/// Bits of a configuration register.
struct Field {
    std::uint8_t address;
    int shift;
    int width;

    std::uint8_t get(const SlaveRegisters::Bank& bank) const {
        return static_cast<std::uint8_t>((bank[address] >> shift) & lowBits(width));
    }
    bool isSet(const SlaveRegisters::Bank& bank) const { return get(bank) != 0; }
    // Bits of the value beyond the field's width are cut off, and the register's other bits stay
    // as they are. Length code 3, extension code 2 and the BiSS C bit together make register 0
    // equal to 0x03 + 0x40 + 0x80 = 0xC3.
    void put(SlaveRegisters::Bank& bank, unsigned value) const {
        const auto mask = lowBits(width) << shift;
        bank[address] = static_cast<std::uint8_t>((bank[address] & ~mask) | ((value << shift) & mask));
    }
};

constexpr Field lengthCodeField{0, 0, 5};
constexpr Field extensionCodeField{0, 5, 2};
constexpr Field bissCField{0, 7, 1};
constexpr Field ssiField{2, 6, 1};
constexpr Field compactField{3, 6, 1};
constexpr Field safeguardedField{3, 7, 1};
constexpr Field grayField{5, 7, 1};
constexpr std::uint8_t checkByteAddress = 15;

constexpr int statusBits = 2;
constexpr std::uint32_t crc5 = 0x25;
constexpr std::uint32_t crc6 = 0x43;
constexpr std::uint32_t checkBytePolynomial = 0x127;

// There is one entry for each of the 32 values that the 5-bit length code can take; code 4 gives
// 12 position bits and code 13 gives 3.
constexpr std::array positionBitsByCode{13, 13, 13, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 13, 13,
                                        11, 11, 10, 10, 9,  9,  8,  7, 9, 8, 7, 6, 8, 7, 6,  5};
constexpr std::array extensionBitsByCode{0, 8, 12, 24};

std::uint8_t checkByteOf(const SlaveRegisters::Bank& bank) {
    std::uint32_t crc = 0;
    for (std::uint8_t address = 0; address < checkByteAddress; ++address) {
        // Each byte's calculation starts from the result of the byte before, which makes one CRC
        // over registers 0 to 14. The check byte itself stays outside.
        crc = Channel{8, checkBytePolynomial, crc, false}.crcOf(bank[address]);
    }
    return static_cast<std::uint8_t>(crc);
}

}  // namespace

int TpzFormat::positionBits() const {
    return positionBitsByCode.at(lengthCode);
}

int TpzFormat::extensionBits() const {
    return extensionBitsByCode.at(extensionCode);
}

TpzSensor::TpzSensor(const TpzFormat& format) {
    configure(format);
}

void TpzSensor::configure(const TpzFormat& format) {
    auto& bank = registers.bank(0);
    lengthCodeField.put(bank, format.lengthCode);
    extensionCodeField.put(bank, format.extensionCode);
    bissCField.put(bank, format.bissC);
    ssiField.put(bank, format.ssi);
    compactField.put(bank, format.compact);
    safeguardedField.put(bank, format.safeguarded);
    grayField.put(bank, format.gray);
    // The fields must be in place before the check byte is computed, and the check byte before the
    // copy is made; otherwise the next power cycle would find a mismatch.
    bank[checkByteAddress] = checkByteOf(bank);
    std::copy_n(bank.begin(), configurationSize, bank.begin() + storedCopy);
    configured_ = true;
}

TpzFormat TpzSensor::format() {
    const auto& bank = registers.bank(0);
    return {.lengthCode = lengthCodeField.get(bank),
            .extensionCode = extensionCodeField.get(bank),
            .bissC = bissCField.isSet(bank),
            .ssi = ssiField.isSet(bank),
            .compact = compactField.isSet(bank),
            .safeguarded = safeguardedField.isSet(bank),
            .gray = grayField.isSet(bank)};
}

TpzSensor::Configuration TpzSensor::registersFrom(std::uint8_t first) {
    Configuration values{};
    std::copy_n(registers.bank(0).begin() + first, values.size(), values.begin());
    return values;
}

void TpzSensor::powerCycle() {
    auto& bank = registers.bank(0);
    std::copy_n(bank.begin() + storedCopy, configurationSize, bank.begin());
    // The loaded values stay in the registers even if the check fails; just the output is held
    // back.
    configured_ = bank[checkByteAddress] == checkByteOf(bank);
    registers[SlaveRegisters::bankSelect] = 0;
    control.reset();
}

void TpzSensor::registerWritten(std::uint8_t address) {
    // The value does not matter: a write to this address releases the output without another look
    // at the check byte.
    if (address == bissCField.address) configured_ = true;
}

Protocol TpzSensor::protocol() {
    const auto& bank = registers.bank(0);
    // Tested first, because the SSI bit overrides the BiSS version bit.
    if (ssiField.isSet(bank)) return Protocol::ssi;
    return bissCField.isSet(bank) ? Protocol::bissC : Protocol::bissB;
}

void TpzSensor::appendData(BitStream& stream, Protocol sent) {
    const TpzFormat current = format();
    // The extension sits directly above the position, and both are masked so that neither runs
    // into other bits. With 8 extension and 13 position bits, the extension starts at bit 13 of a
    // 21-bit word.
    const std::uint64_t word = ((extension & lowBits(current.extensionBits())) << current.positionBits()) |
                               (position() & lowBits(current.positionBits()));
    if (sent == Protocol::ssi) return appendSsi(stream, current, word);
    appendBiss(stream, current, word);
}

void TpzSensor::appendBiss(BitStream& stream, const TpzFormat& format, std::uint64_t word) {
    // Extensions of 12 and 24 bits bring the 6-bit CRC even without the safeguarded option. The
    // default format has 0 + 13 + 2 = 15 data bits and the 5-bit CRC.
    const bool longCrc = format.safeguarded || format.extensionBits() > 8;
    const Channel channel{format.extensionBits() + format.positionBits() + statusBits, longCrc ? crc6 : crc5};
    appendChannel(stream, channel, (word << statusBits) | (status & lowBits(statusBits)));
    // In a chain the master finds this bit in front of the next sensor's data.
    if (!format.compact) stream.append(0, 1);
}

// As an example of the Gray step, the word 1011 is split into 101 and 1; 101 becomes 111, and the
// result is 1111.
void TpzSensor::appendSsi(BitStream& stream, const TpzFormat& format, std::uint64_t word) const {
    // The Gray code leaves the lowest bit out.
    if (format.gray) word = (toGray(word >> 1) << 1) | (word & 1);
    const int transmissions = format.safeguarded ? 3 : 1;
    for (int sent = 0; sent < transmissions; ++sent) {
        // This separating zero is sent in the compact format too. Three transmissions of 13
        // position bits take 3 * 13 + 2 = 41 bits when compact, and 3 * (13 + 2 + 1) + 2 = 50
        // otherwise.
        if (sent > 0) stream.append(0, 1);
        stream.append(word, format.extensionBits() + format.positionBits());
        if (format.compact) continue;
        stream.append(status, statusBits);
        stream.append(0, 1);
    }
}

}  // namespace sim
