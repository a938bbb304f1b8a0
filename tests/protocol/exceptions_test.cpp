/*
 * Pins down what callers can rely on in the two exception families. For rivo::RvException these
 * are the numeric codes and texts, which must survive a copy to the base class. For the
 * communication exceptions it is the inheritance that decides which handler catches what, checked
 * at compile time through catches, and the text taken over from a USB failure.
 */
#include "protocol/exceptions.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "protocol/rv_exception.h"

namespace {

// Hosts compare these numbers, so they must never change.
TEST(RvException, KeepsItsCodeWhenCopiedAsTheBaseClass) {
    using namespace rivo;
    // The pair stores the base class, so each failure is sliced on the way in. Its code therefore
    // has to live in fields of RvException, not in an overridden function. CommFailed and
    // UnhandledException share 0x5000F and cannot be told apart by code.
    const std::pair<RvException, std::uint32_t> failures[] = {
        {NoException{"why"}, 0},
        {InvalidHandle{"why"}, 0x30001},
        {InvalidParameter{"why"}, 0x30005},
        {InvalidAddress{"why"}, 0x30006},
        {InvalidNumberOfBytes{"why"}, 0x30010},
        {AgsFailed{"why"}, 0x30011},
        {InterfaceDriverNotFound{"why"}, 0x40002},
        {InterfaceNotFound{"why"}, 0x40003},
        {InvalidValue{"why"}, 0x40007},
        {FileNotFound{"why"}, 0x40009},
        {InvalidFile{"why"}, 0x4000A},
        {UsbDataLoss{"why"}, 0x40013},
        {EdsUndefined{"why"}, 0x40015},
        {InvalidEds{"why"}, 0x40016},
        {InvalidEdsCheckSum{"why"}, 0x40017},
        {InvalidInterface{"why"}, 0x50004},
        {UsbError{"why"}, 0x50008},
        {VerifyFailed{"why"}, 0x5000B},
        {MasterCommFailed{"why"}, 0x5000C},
        {Timeout{"why"}, 0x5000D},
        {RegError{"why"}, 0x5000E},
        {CommFailed{"why"}, 0x5000F},
        {UnhandledException{"why"}, 0x5000F},
        {RegCommFailed{"why"}, 0x50018},
        {OutOfMemory{"why"}, 0x5001B},
    };
    for (const auto& [failure, code] : failures) {
        SCOPED_TRACE(failure.message());
        EXPECT_EQ(failure.code(), code);
        // The group forms the upper 16 bits and the result the lower ones: 0x5000B is group 5,
        // result 0xB.
        EXPECT_EQ(failure.group() * 0x10000U + failure.result(), code);
        EXPECT_EQ(failure.detail(), "why");
    }
}

TEST(RvException, TellsItsTextsThroughItsFieldsOnly) {
    EXPECT_EQ(rivo::RvException{"why"}.code(), 0U);
    EXPECT_EQ(rivo::RvException{"why"}.message(), "No error.");
    EXPECT_EQ(rivo::NoException{}.message(), "OK");
    EXPECT_EQ(rivo::InvalidEdsCheckSum{}.message(), "Invalid Eds.");
    // The given text does not reach what(), which stays at the standard default. A handler that
    // wants it has to call detail().
    EXPECT_STREQ(rivo::FileNotFound{"why"}.what(), std::exception{}.what());
}

// A pointer converts only to an accessible and unambiguous base, which is also what a handler for
// Base needs to catch a Derived.
template <typename Base, typename... Derived>
constexpr bool catches = (std::is_convertible_v<Derived*, Base*> && ...);

TEST(CommunicationException, IsCaughtByTheHandlersThatTheConnectionLayerReliesOn) {
    using namespace biss::exception;
    // The second pair of parentheses keeps the macro from splitting its argument at the template
    // commas.
    EXPECT_TRUE((catches<RegisterCommunicationFailed, RegisterAccessFailed>));
    EXPECT_TRUE((catches<CommunicationFailed, RegisterCommunicationFailed, FrameRateFail>));
    EXPECT_TRUE((catches<NotSupported, UnsupportedDataChannelLength, UnsupportedCountOfDataChannels>));
    EXPECT_TRUE((catches<MasterError, NotSupported, ConfigurationFail>));
    EXPECT_TRUE((catches<communication_interface::Exception, MasterError, CommunicationFailed, Timeout,
                         ProtocolNotSupported, usb::exception::CommunicationFailed>));
    // A timeout passes by a handler for CommunicationFailed, here and in the USB family, so code
    // that wants both must catch both.
    EXPECT_FALSE((catches<CommunicationFailed, Timeout>));
    EXPECT_FALSE((catches<MasterError, ProtocolNotSupported>));
    EXPECT_FALSE((catches<usb::exception::CommunicationFailed, usb::exception::Timeout>));
}

TEST(CommunicationException, TakesOverTheTextOfATransportFailure) {
    const usb::exception::Timeout timeout{"libusb transfer timeout"};
    EXPECT_STREQ(biss::exception::CommunicationFailed{timeout}.what(), "libusb transfer timeout");
    EXPECT_STREQ(biss::exception::RegisterAccessFailed{}.what(), "");
}

}  // namespace
