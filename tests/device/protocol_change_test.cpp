#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/tpz_host.h"

namespace {

using sim::Protocol;
using support::TpzHost;

constexpr int frameFormatRegister = 0;
constexpr int protocolRegister = 2;
constexpr int bissCBit = 0x80;
constexpr int ssiBit = 0x40;
/// Has no reserved bits and no bearing on the frame.
constexpr int freeRegister = 4;

constexpr int position = 0x1A5B;

/// A BiSS C chip with 13 position bits whose parameters have been read, on a fresh bench.
struct Rig {
    explicit Rig(const support::AdapterAndBehaviour& setting)
        : bench{std::get<0>(setting), sim::TpzFormat{}}, chip{bench.tpz()}, host{bench} {
        chip.answersOutsideBissC = std::get<1>(setting);
        chip.moveTo(position);
        EXPECT_EQ(TPZ_ReadParams(host), TPZ_OK);
    }

    /// Expects the next reads to give the chip's values, as it now sends them, with TPZ_OK.
    void expectChipValuesRead(Protocol protocol) const {
        EXPECT_EQ(chip.protocol(), protocol);
        const int bits = chip.format().positionBits();
        for (const int step : {0, 1}) {
            chip.moveTo(position + step);
            EXPECT_EQ(host.position(), (position + step) & ((1 << bits) - 1));
        }
    }

    /// Expects the next reads to give the chip's values, or to fail without writing any.
    void expectChipValuesReadOrNone() const {
        for (const int step : {0, 1}) {
            chip.moveTo(position + step);
            support::expectValuesOrNone(host, support::sentBy(chip));
        }
    }

    void expectChipHoldsImage() const {
        for (int address = 0; address < TPZ_CONFIGURATION_REGISTER_COUNT; ++address) {
            EXPECT_EQ(chip.registers[address], host.imageRegister(address)) << address;
        }
    }

    support::Bench bench;
    sim::TpzSensor& chip;
    TpzHost host;
};

class ProtocolChange : public testing::TestWithParam<support::AdapterAndBehaviour> {};
INSTANTIATE_TEST_SUITE_P(, ProtocolChange, support::adaptersAndBehaviours(),
                         support::interfaceAndBehaviourName);

/// A call that should change the chip's protocol, through the register that does it.
struct Switch {
    const char* name;
    int protocolRegister;
    Protocol target;
    /// What the call gives when the chip takes it.
    int taken;
    std::function<int(const TpzHost&)> call;
    /// The protocol that the chip runs before the call.
    Protocol start = Protocol::bissC;
};

const Switch switches[] = {
    {"SetParamSsi", protocolRegister, Protocol::ssi, TPZ_OK,
     [](const TpzHost& host) { return TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE); }},
    {"SetParamSsiVerified", protocolRegister, Protocol::ssi, TPZ_SSI_REGISTER_ACCESS,
     [](const TpzHost& host) { return TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_VERIFY); }},
    {"SetParamBissB", frameFormatRegister, Protocol::bissB, TPZ_OK,
     [](const TpzHost& host) { return TPZ_SetParam(host, TPZ_PARAM_BISS_C, 0, TPZ_MODE_WRITE); }},
    {"SetRegisterSsi", protocolRegister, Protocol::ssi, TPZ_OK,
     [](const TpzHost& host) {
         return TPZ_SetRegister(host, protocolRegister, host.imageRegister(protocolRegister) | ssiBit,
                                TPZ_MODE_WRITE);
     }},
    {"SetRegisterBissB", frameFormatRegister, Protocol::bissB, TPZ_OK,
     [](const TpzHost& host) {
         return TPZ_SetRegister(host, frameFormatRegister,
                                host.imageRegister(frameFormatRegister) & ~bissCBit, TPZ_MODE_WRITE);
     }},
    {"WriteParamsSsi", protocolRegister, Protocol::ssi, TPZ_OK,
     [](const TpzHost& host) {
         TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_IMAGE);
         return TPZ_WriteParams(host, 0, nullptr);
     }},
    {"SetParamBack", protocolRegister, Protocol::bissC, TPZ_OK,
     [](const TpzHost& host) { return TPZ_SetParam(host, TPZ_PARAM_SSI, 0, TPZ_MODE_WRITE); }, Protocol::ssi},
    {"SetRegisterBack", protocolRegister, Protocol::bissC, TPZ_OK,
     [](const TpzHost& host) {
         return TPZ_SetRegister(host, protocolRegister, host.imageRegister(protocolRegister) & ~ssiBit,
                                TPZ_MODE_WRITE);
     },
     Protocol::ssi},
    {"WriteParamsBack", protocolRegister, Protocol::bissC, TPZ_OK,
     [](const TpzHost& host) {
         TPZ_SetParam(host, TPZ_PARAM_SSI, 0, TPZ_MODE_IMAGE);
         return TPZ_WriteParams(host, 0, nullptr);
     },
     Protocol::ssi},
};

TEST_P(ProtocolChange, AChangeOfProtocolIsTakenOnlyWhereTheChipShowsIt) {
    const auto started = [&](const Switch& each) {
        auto rig = std::make_unique<Rig>(GetParam());
        if (each.start == Protocol::ssi) {
            EXPECT_EQ(TPZ_SetParam(rig->host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), TPZ_OK);
        }
        return rig;
    };
    for (const auto& each : switches) {
        SCOPED_TRACE(each.name);
        {
            const auto rig = started(each);
            EXPECT_EQ(each.call(rig->host), each.taken);
            rig->expectChipValuesRead(each.target);
        }
        // A chip that confirms the write but keeps its register runs as before: one in BiSS C still answers
        // there and shows the old bits, and is read as before. One in SSI does so only if it answers there;
        // one that does not may as well have taken the write and lost its answer, so nothing tells how it
        // sends.
        const auto rig = started(each);
        rig->chip.registers.stuck = {each.protocolRegister};
        const bool showsOldBits = each.start == Protocol::bissC || rig->chip.answersOutsideBissC;
        EXPECT_EQ(each.call(rig->host), showsOldBits ? TPZ_SWITCH_FAILED : TPZ_COMM_FAILED);
        EXPECT_EQ(rig->chip.protocol(), each.start);
        if (showsOldBits) {
            rig->expectChipValuesRead(each.start);
        } else {
            rig->expectChipValuesReadOrNone();
        }
    }
}

TEST_P(ProtocolChange, AStoredSsiChipIsBackInSsiOnlyWhenItTookIt) {
    const Rig rig{GetParam()};
    ASSERT_EQ(TPZ_SetParam(rig.host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), TPZ_OK);
    // The chip takes the non-volatile copy but no longer its protocol register.
    rig.chip.beforeFrame = [](sim::Sensor& sensor) {
        auto& tpz = dynamic_cast<sim::TpzSensor&>(sensor);
        if (tpz.protocol() == Protocol::bissC) tpz.registers.readOnly = {protocolRegister};
    };
    EXPECT_EQ(TPZ_WriteEeprom(rig.host), TPZ_SWITCH_FAILED);
    rig.chip.beforeFrame = nullptr;
    rig.expectChipValuesRead(Protocol::bissC);
}

// A chip in SSI that does not take the write that should bring it to BiSS C for storing stays in SSI. One
// that shows it is read as such; of one that is silent, nothing tells.
TEST_P(ProtocolChange, AnSsiChipThatDoesNotComeBackForStoringIsStillReadAsSsi) {
    const Rig rig{GetParam()};
    ASSERT_EQ(TPZ_SetParam(rig.host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), TPZ_OK);
    rig.chip.registers.readOnly = {protocolRegister};
    const bool answers = rig.chip.answersOutsideBissC;
    EXPECT_EQ(TPZ_WriteEeprom(rig.host), answers ? TPZ_SWITCH_FAILED : TPZ_COMM_FAILED);
    rig.chip.registers.readOnly = {};
    EXPECT_EQ(rig.chip.protocol(), Protocol::ssi);
    if (answers) {
        rig.expectChipValuesRead(Protocol::ssi);
    } else {
        rig.expectChipValuesReadOrNone();
    }
}

/// An edit of the image that takes it to SSI, with a new resolution and a free register.
struct SsiEdit {
    const char* name;
    std::function<void(const TpzHost&, const support::TempDir&)> edit;
};

const SsiEdit ssiEdits[] = {
    {"SetParam",
     [](const TpzHost& host, const support::TempDir&) {
         TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_IMAGE);
         TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 5, TPZ_MODE_IMAGE);
         TPZ_SetRegister(host, freeRegister, 0x21, TPZ_MODE_IMAGE);
     }},
    {"SetRegister",
     [](const TpzHost& host, const support::TempDir&) {
         TPZ_SetRegister(host, freeRegister, 0x21, TPZ_MODE_IMAGE);
         TPZ_SetRegister(host, frameFormatRegister, bissCBit | 5, TPZ_MODE_IMAGE);
         TPZ_SetRegister(host, protocolRegister, host.imageRegister(protocolRegister) | ssiBit,
                         TPZ_MODE_IMAGE);
     }},
    {"LoadParams",
     [](const TpzHost& host, const support::TempDir& folder) {
         const auto file = folder.path("ssi.hex");
         {
             // What a host saved from an SSI chip.
             const TpzHost other;
             for (int address = 0; address < TPZ_CONFIGURATION_REGISTER_COUNT; ++address) {
                 TPZ_SetRegister(other, address, host.imageRegister(address), TPZ_MODE_IMAGE);
             }
             TPZ_SetParam(other, TPZ_PARAM_SSI, 1, TPZ_MODE_IMAGE);
             TPZ_SetParam(other, TPZ_PARAM_RESOLUTION, 5, TPZ_MODE_IMAGE);
             TPZ_SetRegister(other, freeRegister, 0x21, TPZ_MODE_IMAGE);
             ASSERT_EQ(TPZ_SaveParams(other, file.c_str()), TPZ_OK);
         }
         ASSERT_EQ(TPZ_LoadParams(host, file.c_str()), TPZ_OK);
     }},
};

TEST_P(ProtocolChange, AnImageEditedToSsiIsWrittenWholeAndReadAsSsi) {
    for (const auto& each : ssiEdits) {
        for (const int verify : {0, 1}) {
            SCOPED_TRACE(std::string{each.name} + (verify != 0 ? " verified" : ""));
            const Rig rig{GetParam()};
            const support::TempDir folder;
            each.edit(rig.host, folder);
            EXPECT_EQ(TPZ_ReadParams(rig.host), TPZ_SSI_REGISTER_ACCESS);

            std::array<int, TPZ_CONFIGURATION_REGISTER_COUNT> results{};
            results.fill(support::untouched);
            // The chip cannot show the register that takes it to SSI.
            EXPECT_EQ(TPZ_WriteParams(rig.host, verify, results.data()),
                      verify != 0 ? TPZ_SSI_REGISTER_ACCESS : TPZ_OK);
            for (int address = 0; verify != 0 && address < TPZ_CONFIGURATION_REGISTER_COUNT; ++address) {
                EXPECT_EQ(results[address], address == protocolRegister ? 0 : 1) << address;
            }
            rig.expectChipHoldsImage();
            rig.expectChipValuesRead(Protocol::ssi);
        }
    }
}

TEST_P(ProtocolChange, AFailedWriteOfAnSsiImageIsRetried) {
    const Rig rig{GetParam()};
    TPZ_SetParam(rig.host, TPZ_PARAM_SSI, 1, TPZ_MODE_IMAGE);
    TPZ_SetParam(rig.host, TPZ_PARAM_RESOLUTION, 5, TPZ_MODE_IMAGE);
    TPZ_SetRegister(rig.host, freeRegister, 0x21, TPZ_MODE_IMAGE);
    rig.chip.registers.readOnly = {freeRegister};
    EXPECT_EQ(TPZ_WriteParams(rig.host, 0, nullptr), TPZ_REGISTER_COMM_FAILED);
    EXPECT_EQ(rig.chip.protocol(), Protocol::bissC);

    rig.chip.registers.readOnly = {};
    EXPECT_EQ(TPZ_WriteParams(rig.host, 0, nullptr), TPZ_OK);
    rig.expectChipHoldsImage();
    rig.expectChipValuesRead(Protocol::ssi);

    // Written again, the chip in SSI takes the whole image as it is.
    TPZ_SetParam(rig.host, TPZ_PARAM_RESOLUTION, 4, TPZ_MODE_IMAGE);
    EXPECT_EQ(TPZ_WriteParams(rig.host, 0, nullptr), TPZ_OK);
    rig.expectChipHoldsImage();
    rig.expectChipValuesRead(Protocol::ssi);
}

}  // namespace
