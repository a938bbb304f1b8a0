/*
 * Checks that the digit count is only a minimum: 0x2A keeps both digits when one is asked for, and
 * hexValueText pads to two.
 */
#include "protocol/hex_text.h"

#include <gtest/gtest.h>

namespace {

TEST(HexText, HasAsManyDigitsAsAreAskedForOrNeeded) {
    const auto hex = [](std::uint8_t value, unsigned digits) {
        return rivo::byteToHexText(value, digits, "0123456789abcdef", "$");
    };
    EXPECT_EQ(hex(0x2A, 4) + hex(0x2A, 1) + hex(0xA, 2) + hex(0xA, 0) + hex(0, 1) + hex(0, 0),
              "$002a$2a$0a$a$0$");
    EXPECT_EQ(rivo::hexValueText(0xA) + rivo::hexValueText(0x190D9), "0x0A0x190D9");
}

}  // namespace
