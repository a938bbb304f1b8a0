// The BISS_* entries and both master drivers on an adapter whose replies are spoilt. The first byte of an
// input chooses the adapter, the rest is the script of `Rig::play`.

#include "tests/fuzz/support/connection_use.h"
#include "tests/fuzz/support/rig.h"

namespace {

using fuzz::Call;
using fuzz::Connection;
using Com = BISS_ComParamEnum;
using Frame = BISS_FrameParamEnum;

/// Ends at the first failure, which may have been a long wait.
void readFrames(const Connection& biss, Call call) {
    for (int frame = 0; frame < call.frameCount(); ++frame) {
        if (!biss.readFrame(frame == 0 ? call.a % 2 : 0)) return;
    }
}

template <typename Entry>
void transferRegisters(Entry entry, const Connection& biss, Call call) {
    const std::uint32_t wanted = call.registerCount();
    std::vector<int> values(wanted, call.c);
    std::uint32_t count = wanted;
    const auto result =
        entry(biss, call.a % 2, 0, call.b % biss_api::slaveRegisterCount, &count, values.data());
    fuzz::require(result != BISS_ErrorEnum::ok || count == wanted, "success means all registers");
}

void setChannel(const Connection& biss, std::uint32_t channel, std::uint32_t length,
                std::uint32_t polynomial) {
    BISS_SetFrameParam(biss, channel, Frame::length, length);
    BISS_SetFrameParam(biss, channel, Frame::crcPolynomial, polynomial);
    BISS_WriteMasterParams(biss);
}

using Operation = void (*)(const Connection&, Call);

// The inputs name these by their place, so new ones go at the end.
constexpr Operation operations[]{
    readFrames,
    [](const Connection& biss, Call call) { biss.readRun(call.a % 40); },
    [](const Connection& biss, Call call) { transferRegisters(BISS_ReadSlaveRegister, biss, call); },
    [](const Connection& biss, Call call) { transferRegisters(BISS_WriteSlaveRegister, biss, call); },
    [](const Connection& biss, Call call) { BISS_SendCommand(biss, call.a, call.b % 4); },
    [](const Connection& biss, Call) { BISS_InitBissComm(biss); },
    [](const Connection& biss, Call call) {
        setChannel(biss, call.a % biss_api::maxDataChannels, call.b, call.c);
    },
    [](const Connection& biss, Call call) {
        BISS_SetComParam(biss, Com{call.a % biss_api::comParamCount}, call.b);
        BISS_WriteMasterParams(biss);
    },
    [](const Connection& biss, Call call) {
        BISS_SetFrameParam(biss, call.a % 2, Frame{call.b % biss_api::frameParamCount}, call.c);
        BISS_WriteMasterParams(biss);
    },
    [](const Connection& biss, Call) {
        std::uint32_t id = 0;
        BISS_GetInterface(biss, &id);
        BISS_SetInterface(biss, id, "");
    },
    [](const Connection& biss, Call) {
        std::uint32_t directions = 0, levels = 0;
        BISS_GetKv1uPins(biss, &directions, &levels);
    },
    [](const Connection& biss, Call call) {
        int slaves = 0;
        // Reading a data sheet takes a thousand frames, and would crowd the other operations out.
        if (call.a == 0xED) BISS_AutoDetection(biss, nullptr, &slaves, 1);
    },
};

}  // namespace

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::Rig rig{data[0]};
    rig.addSensor();
    const Connection biss{rig.interfaceId()};
    setChannel(biss, 0, fuzz::sensorFrame.dataBits + fuzz::sensorFrame.crcBits(),
               fuzz::sensorFrame.crcPolynomial);
    rig.play({data + 1, size - 1},
             [&](Call call) { operations[call.operation % std::size(operations)](biss, call); });
    return 0;
}
