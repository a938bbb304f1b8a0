/*
 * Runs the selection of an interface against simulated adapters and drivers. A bench plugs in the
 * adapters, a connection selects one by its id, and the tests compare what the connection reports
 * with what the simulation still holds open. A new selection has to release the adapter before it,
 * and a failed one must leave neither an interface nor an open resource. The lines and the SPI
 * clock of the KV1U are tried on that adapter and on another one.
 */
#include <functional>

#include "tests/connection/on_bench.h"

namespace {

using namespace biss_api::interface_id;
using sim::AdapterKind;
using support::Bench;
using testing::ElementsAre;

std::vector<std::string> interfaceInfo(const Connection& biss) {
    // The question marks tell a text that was set to empty from a buffer that was not written.
    char texts[2][biss_api::textBufferSize] = {"?", "?"};
    EXPECT_OK(BISS_GetInterfaceInfo(biss, 0, texts[0]));
    EXPECT_OK(BISS_GetInterfaceInfo(biss, 1, texts[1]));
    return {texts[0], texts[1]};
}

/// The interface id, the master's version and revision, and the interface's two limits.
Words selection(const Connection& biss) {
    return {biss.output(BISS_GetInterface), biss.get(Com::masterVersion), biss.get(Com::masterRevision),
            biss.get(Com::maxDataChannels), biss.get(Com::maxRegisterCount)};
}

TEST(InterfaceSelection, ReleasesOneAdapterAndDescribesTheNext) {
    const Bench bench{AdapterKind::kv1u};
    bench.world().plug(AdapterKind::kv2u);
    bench.world().plug(AdapterKind::kv3u).master().revision = 9;
    const Connection biss;

    ASSERT_OK(BISS_SetInterface(biss, kv1u, "ignored"));
    EXPECT_THAT(selection(biss), ElementsAre(4, 0x83, 1, 3, 8));
    EXPECT_THAT(interfaceInfo(biss), ElementsAre("", "02.12.24"));

    ASSERT_OK(BISS_SetInterface(biss, kv2u, ""));
    EXPECT_EQ(bench.world().openCount(sim::Resource::ftdiHandle), 0U);
    // Ids are compared whole: 0x104 has the low byte of the KV1U's 4 and is still refused. A
    // refused id leaves the KV2U selected, as the next check shows.
    for (const std::uint32_t unknown : {1, 7, 0x104}) {
        EXPECT_EQ(BISS_SetInterface(biss, unknown, ""), Result::invalidInterface);
    }
    EXPECT_THAT(selection(biss), ElementsAre(5, 0x52, 4, 8, 64));
    EXPECT_THAT(interfaceInfo(biss), ElementsAre("KV2U0001", "libusb1.0.21"));

    ASSERT_OK(BISS_SetInterface(biss, kv3u, "0001"));
    EXPECT_THAT(selection(biss), ElementsAre(6, 0x52, 9, 8, 64));

    // Selecting none closes the adapter but keeps the master's version and revision and both
    // limits from the KV3U.
    ASSERT_OK(BISS_SetInterface(biss, none, ""));
    EXPECT_THAT(selection(biss), ElementsAre(0, 0x52, 9, 8, 64));
    EXPECT_THAT(interfaceInfo(biss), ElementsAre("", ""));
    EXPECT_THAT(bench.world().leftOpen(), testing::IsEmpty());
}

TEST(InterfaceSelection, LeavesNothingOpenWhenItFails) {
    constexpr int usbAccessDenied = -3;
    constexpr int ftdiIoError = 4;
    // The bench gets an adapter of `kind` while `id` is selected; where the two differ, the wanted
    // adapter is not plugged in. The matcher lets a case pin the whole text or just a part of it.
    const struct {
        const char* name;
        AdapterKind kind;
        std::uint32_t id;
        std::function<void(const Bench&)> fault;
        Result result;
        testing::Matcher<std::string> detail;
    } cases[] = {
        {"another product", AdapterKind::kv3u, kv2u, [](auto&) {}, Result::interfaceNotFound,
         "Device not found!"},
        {"adapter in use", AdapterKind::kv2u, kv2u,
         [](auto& bench) { bench.world().failCall("libusb_claim_interface", usbAccessDenied); },
         Result::interfaceNotFound, testing::HasSubstr("used by another process")},
        {"old libusb", AdapterKind::kv2u, kv2u,
         [](auto& bench) {
             bench.world().libUsbVersion = {0, 1, 0};
         },
         Result::interfaceNotFound, "libusb version not supported"},
        {"foreign label", AdapterKind::kv2u, kv2u, [](auto& bench) { bench.usb().product = "Other"; },
         Result::commFailed, testing::StartsWith("Unhandled runtime error: ")},
        {"silent USB adapter", AdapterKind::kv3u, kv3u, [](auto& bench) { bench.usb().silent = true; },
         Result::commFailed, testing::StartsWith("Unhandled runtime error: ")},
        {"no FTDI device", AdapterKind::kv2u, kv1u, [](auto&) {}, Result::interfaceNotFound, ""},
        {"FTDI device lost", AdapterKind::kv1u, kv1u,
         [](auto& bench) { bench.world().failCall("FT_Write", ftdiIoError, sim::unlimited, 10); },
         Result::commFailed, testing::StartsWith("Unhandled runtime error: ")},
    };
    for (const auto& [name, kind, id, fault, result, detail] : cases) {
        SCOPED_TRACE(name);
        // A new bench for each case keeps one fault from reaching the next. It is declared before
        // the connection and therefore outlives it.
        const Bench bench{kind};
        fault(bench);
        const Connection biss;
        EXPECT_EQ(BISS_SetInterface(biss, id, ""), result);
        EXPECT_THAT(lastDetail(), detail);
        EXPECT_EQ(biss.output(BISS_GetInterface), none);
        // The connection still exists here, so the failed call itself must have closed what it
        // opened, not the destructor.
        EXPECT_THAT(bench.world().leftOpen(), testing::IsEmpty());
    }
}

TEST(Kv1uAdapter, LinesAndSpiClockCanBeSet) {
    const Bench bench{AdapterKind::kv1u};
    const Connection biss;
    ASSERT_OK(BISS_SetInterface(biss, kv1u, ""));

    EXPECT_OK(BISS_SetFtdiFreq(biss, 0, 5));
    // A divisor above 65535 has to be refused, not cut to 16 bits, which would make 4464 of 70000.
    // The 5 set before must survive all three refusals.
    EXPECT_EQ(BISS_SetFtdiFreq(biss, 0, 70'000), Result::commFailed);
    EXPECT_EQ(BISS_SetFtdiFreq(biss, 1, 0), Result::commFailed);
    EXPECT_EQ(BISS_SetFtdiFreq(biss, 0xFFFFFFFF, 0xFFFFFFFF), Result::commFailed);
    EXPECT_OK(BISS_WriteMasterRegister(biss, 0xC0, 0));
    EXPECT_EQ(bench.ftdi().clockDivisor(), 5);

    bench.ftdi().inputLevels = 0x0440;
    bench.record();
    // Of both arguments the low 12 bits count, and one write carries directions and levels
    // together.
    EXPECT_OK(BISS_SetKv1uPins(biss, 0xFFFFF81B, 0xFFFFF818));
    EXPECT_EQ(bench.wire().writes.size(), 1U);
    EXPECT_EQ(bench.ftdi().directions() & 0xFFF, 0x81B);

    std::uint32_t directions = 0;
    std::uint32_t levels = 0;
    EXPECT_OK(BISS_GetKv1uPins(biss, &directions, &levels));
    EXPECT_EQ(directions, 0x81BU);
    // The levels join the driven lines with the inputs: 0x818 | 0x440 = 0xC58.
    EXPECT_EQ(levels, 0xC58U);
}

TEST(Kv1uAdapter, IsNotThereOnAnotherInterface) {
    const Bench bench{AdapterKind::kv2u};
    const Connection biss;
    ASSERT_OK(BISS_SetInterface(biss, kv2u, ""));

    std::uint32_t untouched = 7;
    // On another adapter the pin functions succeed without any effect, whereas setting the clock
    // is an error.
    EXPECT_OK(BISS_SetKv1uPins(biss, 1, 1));
    EXPECT_OK(BISS_GetKv1uPins(biss, &untouched, &untouched));
    EXPECT_EQ(untouched, 7U);
    EXPECT_FAILURE(BISS_SetFtdiFreq(biss, 0, 5), Result::invalidInterface, "KV1U not selected");
}

}  // namespace
