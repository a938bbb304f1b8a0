/*
 * Assembles the byte string of one adapter request: a four-byte header, the address and value
 * pairs, and a tail of 0xFF bytes.
 */
#include "src/usb/adapter_package.h"

namespace legacy {

std::vector<std::uint8_t> buildRequest(AdapterCommand command, std::uint8_t flags,
                                       std::span<const RegisterPair> pairs) {
    constexpr std::size_t tailSize = 4;
    constexpr std::uint8_t tailByte = 0xFF;

    // Byte 0 is the pair area's length: 127 pairs give 254, 128 would wrap to 0.
    std::vector<std::uint8_t> request{static_cast<std::uint8_t>(2 * pairs.size()), 0,
                                      static_cast<std::uint8_t>(command), flags};
    for (const auto& [address, value] : pairs) {
        request.push_back(address);
        request.push_back(value);
    }
    request.resize(request.size() + tailSize, tailByte);
    return request;
}

}  // namespace legacy
