// The TPZ_* exports on an adapter whose replies are spoilt. The first byte of an input chooses the adapter,
// the rest is the script of `Rig::play`.

#include <vector>

#include "include/TPZ7LX_interface.h"
#include "simulator/tpz_sensor.h"
#include "tests/fuzz/support/fuzzer.h"
#include "tests/fuzz/support/rig.h"

namespace {

using fuzz::Call;
using fuzz::require;
using Values = std::vector<int>;

// Used only as a modulus, so every mode handed to an export lies between 0 and TPZ_MODE_VERIFY.
constexpr unsigned modeCount = TPZ_MODE_VERIFY + 1;

// Asks for 1 to 40 cycles, never none, so `position.back()` below has an element to look at: a =
// 45 gives 1 + 5 = 6.
void readCycles(int handle, Call call) {
    const int count = 1 + call.a % 40;
    // Positions start at -1, so a success that leaves the last cycle unwritten fails the check
    // below.
    Values extension(count), position(count, -1), status(count), warning(count), index(count);
    const int result = TPZ_ReadSensCycles(handle, extension.data(), position.data(), status.data(),
                                          warning.data(), index.data(), count);
    require(result != TPZ_OK || position.back() >= 0, "success means a position for every cycle");
}

template <typename Export>
void transferRegisters(Export transfer, int handle, Call call) {
    // `count` goes in as the request and may come back changed, so `wanted` keeps the number for
    // the comparison. The same array is the source of a write and the target of a read.
    const int wanted = static_cast<int>(call.registerCount());
    Values values(wanted, call.b);
    int count = wanted;
    const int result = transfer(handle, call.a, &count, values.data());
    require(result != TPZ_OK || count == wanted, "success means all registers");
}

using Operation = void (*)(int handle, Call);

// The inputs name these by their place, so new ones go at the end.
constexpr Operation operations[]{
    [](int handle, Call) { TPZ_Initialize(handle); },
    [](int handle, Call) { TPZ_ReadParams(handle); },
    readCycles,
    [](int handle, Call call) {
        TPZ_SetParam(handle, call.a % TPZ_PARAM_COUNT, call.b % 16, call.c % modeCount);
    },
    [](int handle, Call call) {
        TPZ_SetRegister(handle, call.a % TPZ_REGISTER_COUNT, call.b, call.c % modeCount);
    },
    [](int handle, Call call) { transferRegisters(TPZ_ReadRegister, handle, call); },
    [](int handle, Call call) { transferRegisters(TPZ_WriteRegister, handle, call); },
    [](int handle, Call call) { TPZ_SetConfig(handle, call.a % (TPZ_CONFIG_LINE_TTL + 1), call.b); },
    [](int handle, Call call) {
        // The temporary vector of zeros lives until the end of the full expression, so its pointer
        // holds for the whole call.
        TPZ_WriteParams(handle, call.a % 2, Values(TPZ_CONFIGURATION_REGISTER_COUNT).data());
    },
    [](int handle, Call) { TPZ_WriteEeprom(handle); },
    [](int handle, Call) {
        int wasSsi = 0, wasBissC = 0;
        TPZ_SwitchToBiss(handle, &wasSsi, &wasBissC);
    },
    [](int handle, Call) { TPZ_SaveMasterConfig(handle, fuzz::scratch().path("master.txt").c_str()); },
};

}  // namespace

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The adapter is chosen by the first byte, which an empty input lacks; an input of one byte
    // plays an empty script.
    if (size == 0) return 0;
    fuzz::Rig rig{data[0]};
    rig.line().add<sim::TpzSensor>().stepPerFrame = 7;

    int handle = 0;
    require(TPZ_Open(&handle) == TPZ_OK, "a handle opens");
    const int selected = TPZ_SetInterface(handle, rig.interfaceId(), "");
    // TPZ_UNSUPPORTED_MASTER also passes, and the script still runs, so the exports are tried on
    // such a handle too.
    require(selected == TPZ_OK || selected == TPZ_UNSUPPORTED_MASTER, "a sound adapter is found");
    // The modulus turns any operation number into one of the 12 entries: 14 calls entry 2,
    // `readCycles`.
    rig.play({data + 1, size - 1},
             [&](Call call) { operations[call.operation % std::size(operations)](handle, call); });
    // Closing must succeed whatever the script did to the handle before.
    require(TPZ_Close(handle) == TPZ_OK, "a handle closes");
    return 0;
}
