// Haldrik's handle on an adapter whose replies are spoilt. The first byte of an input chooses the adapter,
// the rest is the script of `Rig::play`.

#include "tests/fuzz/support/haldrik_use.h"

namespace {

using namespace legacy;
using fuzz::Call;
using fuzz::Words;
using Handle = LegacyBissHandle;

// Limits the start address alone to 0 to 127. The number of registers is not cut to fit, so a
// start of 127 with two registers reaches past the end.
constexpr std::uint32_t slaveRegisterCount = 128;

/// Ends at the first failure, which may have been a long wait.
void readFrames(Handle& handle, Call call) {
    for (int frame = 0; frame < call.frameCount(); ++frame) {
        // The flag is set for the first frame alone, and only if a is odd: a = 3 passes true once,
        // then false.
        if (!fuzz::readFrame(handle, frame == 0 && call.a % 2 != 0)) return;
    }
}

// Shared by reading and writing. `data` is filled with c, which a write sends and a read replaces.
// The callable hides which member function of the handle is used.
template <typename Transfer>
void transferRegisters(Call call, Transfer transfer) {
    Words data(call.registerCount(), call.c);
    std::uint32_t count = 0;
    const Result result = transfer(RegisterMode{call.a % 2U}, 0, call.b % slaveRegisterCount, data, count);
    // Checked after a failure as well: a transfer that breaks off may count fewer registers, but
    // not more than the buffer holds.
    fuzz::require(count <= data.size(), "no more registers are counted than were asked for");
    fuzz::require(failed(result) || count == data.size(), "success means all registers");
}

void readRegisters(Handle& handle, Call call) {
    // The named arguments are passed on as lvalues, so `data` and `count` are the caller's own
    // objects and the checks see what the handle put there.
    transferRegisters(call, [&](auto&&... arguments) { return handle.ReadSlaveRegister(arguments...); });
}

void writeRegisters(Handle& handle, Call call) {
    transferRegisters(call, [&](auto&&... arguments) { return handle.WriteSlaveRegister(arguments...); });
}

// The start call says how many frames there are, and the arrays get that size. The result of the
// first read is ignored, so the second, with `stop` true, follows even if the first failed.
void readStream(Handle& handle, Call) {
    std::uint32_t frames = 0;
    if (failed(handle.StartUsbScdStream(frames))) return;
    Words high(frames), low(frames), counters(frames), statuses(frames);
    for (const bool stop : {false, true}) handle.ReadUsbScdStream(stop, {high, low, counters, statuses});
}

// Sets all three values before the one write, so the master gets a length together with the
// polynomial that belongs to it.
void setChannel(Handle& handle, std::uint32_t channel, std::uint32_t length, std::uint32_t polynomial) {
    handle.SetFrameParam(channel, FrameParam::ScdLength, length);
    handle.SetFrameParam(channel, FrameParam::ScdCrcPoly, polynomial);
    handle.SetFrameParam(channel, FrameParam::ScdCrcInvert, 1);
    handle.WriteMasterParams(true);
}

using Operation = void (*)(Handle&, Call);

// The inputs name these by their place, so new ones go at the end.
constexpr Operation operations[]{
    readFrames,
    [](Handle& handle, Call call) { fuzz::readRun(handle, call.a % 60); },
    readRegisters,
    writeRegisters,
    [](Handle& handle, Call call) { handle.SendCommand(call.a, call.b % 4); },
    [](Handle& handle, Call) { handle.InitBissComm(); },
    [](Handle& handle, Call call) { setChannel(handle, call.a % channelCount, call.b, call.c); },
    [](Handle& handle, Call call) {
        handle.SetComParam(ComParam{call.a % comParamCount}, call.b);
        handle.WriteMasterParams(true);
    },
    [](Handle& handle, Call call) {
        // Reaches channels 0 and 1 only: the one configured at the start, and its neighbour.
        handle.SetFrameParam(call.a % 2, FrameParam{call.b % frameParamCount}, call.c);
        handle.WriteMasterParams(true);
    },
    [](Handle& handle, Call) {
        // Selects again the interface that the handle reports. `type` is value-initialised, so it
        // is defined even if the query fails without setting it.
        InterfaceType type{};
        handle.GetInterface(type);
        handle.SetInterface(type, "");
    },
    [](Handle& handle, Call) {
        std::uint32_t directions = 0, levels = 0;
        handle.GetKv1uPins(directions, levels);
    },
    [](Handle& handle, Call call) {
        std::int32_t channels = 0;
        // Reading a data sheet takes a thousand frames, and would crowd the other operations out.
        if (call.a == 0xED) handle.AutoDetection("", channels);
    },
    readStream,
    [](Handle& handle, Call) { handle.ReadMasterParams(); },
    [](Handle& handle, Call) { handle.SaveMasterConfig(fuzz::scratch().path("master.txt")); },
};

}  // namespace

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::Rig rig{data[0]};
    rig.addSensor();
    // Declared after the rig and so destroyed before it, while the simulated adapter still exists.
    Handle handle;
    fuzz::openAdapter(handle, rig);
    // Makes channel 0 fit the simulated sensor before the script starts; the length counts data
    // and CRC bits together.
    setChannel(handle, 0, fuzz::sensorFrame.dataBits + fuzz::sensorFrame.crcBits(),
               fuzz::sensorFrame.crcPolynomial);
    rig.play({data + 1, size - 1}, [&](Call call) {
        // Repeated before each operation and not done once, since operations such as SetComParam
        // and SetInterface change the handle's settings.
        fuzz::limitPatience(handle);
        operations[call.operation % std::size(operations)](handle, call);
    });
    return 0;
}
