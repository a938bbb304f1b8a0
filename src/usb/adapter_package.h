#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "src/BISS/master_registers.h"
#include "src/BISS/result.h"
#include "src/usb/usb_kit.h"

// The requests and replies of the KV2U and KV3U adapters.
namespace legacy {

enum class AdapterCommand : std::uint8_t {
    readRegisters = 0x15,
    setup = 0x24,
    writeRegisters = 0x25,
    streamFrames = 0xA7,
};

/// The bits of a request's flags byte.
namespace adapter_flag {

inline constexpr std::uint8_t base = 0x07;
inline constexpr std::uint8_t option1 = 0x08;
inline constexpr std::uint8_t option2 = 0x10;
inline constexpr std::uint8_t ttl = 0x80;

inline constexpr std::uint8_t standard = base | option1 | option2;

}  // namespace adapter_flag

/// The time limit of a request and of its reply, unless the operation has one of its own.
inline constexpr std::chrono::milliseconds adapterTimeout{100};

/// The time limit of a reply that may stay away.
inline constexpr std::chrono::milliseconds optionalReplyTimeout{1};

/// The length of the pair area has to fit into one byte.
inline constexpr std::size_t maxRegistersPerRequest = 127;

struct RegisterPair {
    std::uint8_t address = 0;
    std::uint8_t value = 0;
};

/// At most maxRegistersPerRequest pairs.
std::vector<std::uint8_t> buildRequest(AdapterCommand command, std::uint8_t flags,
                                       std::span<const RegisterPair> pairs);

/// One reply of the adapter. Ask hasStatus or hasValues before taking anything from it.
struct AdapterReply {
    static constexpr std::size_t statusOffset = 5;
    static constexpr std::size_t pairsOffset = 6;
    static constexpr std::size_t confirmationSize = 12;

    std::array<std::uint8_t, 4096> bytes{};
    std::size_t size = 0;

    bool hasStatus() const { return size > statusOffset; }
    bool hasValues(std::size_t count) const { return size >= pairsOffset + 2 * count; }
    std::uint8_t status() const { return bytes[statusOffset]; }
    std::uint8_t value(std::size_t index) const { return bytes[pairsOffset + 2 * index + 1]; }

    /// Whether this is the reply to a request that began with `firstAddress`.
    bool answers(std::uint8_t firstAddress) const {
        return size > pairsOffset && bytes[pairsOffset] == firstAddress;
    }

    /// Whether the adapter reports that an instruction has run to its end.
    bool isConfirmation() const {
        return size >= confirmationSize && answers(reg::instruction) && (status() & status_bit::EOT) != 0;
    }
};

/// The code of a failed read, for the operations that tell a time-out from other failures.
constexpr Result readFailure(UsbStatus status) {
    return status == UsbStatus::timeout ? Result::Timeout : Result::MasterCommFailed;
}

}  // namespace legacy
