/*
 * Makes random walks, sequences of library calls with faults among them, plays them on simulated
 * chips and adapters, and cuts a failing walk down to a short one. A seed fixes the whole walk
 * before anything runs, because generate() draws all the settings, calls, faults and chip
 * positions, and Runner then follows them without drawing. For each step Runner starts the faults,
 * makes the call, ends the faults that are due, compares the result and the chip's registers with
 * what the call allows, moves the chips and reads their values in two ways. The simulated world is
 * shared by all runs and is reset before and after each, so two runs in one process must not
 * overlap. The first failure ends a walk, and shrink() replays shorter copies for as long as they
 * still fail.
 */
#include "tests/faults/walk.h"

#include <TPZ7LX_interface.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <sstream>

#include "simulator/world.h"
#include "tests/support/bench.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tpz_host.h"

namespace walk {
namespace {

using support::SensorValues;
using support::untouched;

using support::applyBehaviour;

/// Draws from the seed alone, the same on every platform.
class Dice {
public:
    explicit Dice(std::uint64_t seed) : engine_(seed) {}

    std::uint64_t raw() { return engine_(); }
    // Takes the remainder of the engine's output, because the standard fixes what std::mt19937_64
    // gives but leaves the algorithm of its distributions to each library. The count must be above
    // 0, since 0 would divide by zero.
    int below(int count) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(count)); }
    bool chance(int percent) { return below(100) < percent; }
    // Takes one draw whatever the values are. A value listed twice is twice as likely, which
    // drawFaultRegister uses. The list must not be empty.
    template <typename Value>
    Value among(std::initializer_list<Value> values) {
        return values.begin()[below(static_cast<int>(values.size()))];
    }

private:
    // Each draw moves the engine on, so the meaning of a seed depends on the number and order of
    // the draws. One more draw anywhere changes everything drawn after it from the same dice.
    std::mt19937_64 engine_;
};

constexpr std::array frameParameters{TPZ_PARAM_RESOLUTION, TPZ_PARAM_EXTENSION,     TPZ_PARAM_BISS_C,
                                     TPZ_PARAM_SSI,        TPZ_PARAM_SSI_NO_STATUS, TPZ_PARAM_STATUS_FORM,
                                     TPZ_PARAM_SSI_GRAY};
constexpr int bankSelect = sim::SlaveRegisters::bankSelect;
constexpr int biss_cBit = 0x80;  // Register 0.
constexpr int ssiBit = 0x40;     // Register 2.
constexpr int readCycles = 3;
/// Registers 120 to 127, which TPZ_WriteEeprom stores too.
constexpr int identificationRegisters = 120;
constexpr int identificationCount = 8;
/// A parameter outside the frame, in a register of its own.
constexpr int plainParameter = 26;
// The scan of changed registers in written() stops before this one, so a TPZ_SetParam is not held
// to have written register 15 to the chip.
constexpr int checkByte = 15;
/// Stands in the result of a call that the walk left out.
constexpr int noCall = -1000;

/// The register that holds a frame parameter; -1 for the others.
int parameterRegister(int id) {
    switch (id) {
        case TPZ_PARAM_RESOLUTION:
        case TPZ_PARAM_EXTENSION:
        case TPZ_PARAM_BISS_C: return 0;
        case TPZ_PARAM_SSI: return 2;
        case TPZ_PARAM_SSI_NO_STATUS:
        case TPZ_PARAM_STATUS_FORM: return 3;
        case TPZ_PARAM_SSI_GRAY: return 5;
        default: return -1;
    }
}

sim::TpzFormat drawFormat(Dice& dice) {
    sim::TpzFormat format;
    format.lengthCode = static_cast<std::uint8_t>(dice.below(32));
    format.extensionCode = static_cast<std::uint8_t>(dice.below(4));
    // Mostly BiSS C, as chips are delivered; the calls take them to the other protocols.
    const int protocol = dice.below(10);
    // Of the ten rolls, 0 to 7 give BiSS C, 8 gives neither bit, which formatName calls BiSS B,
    // and 9 gives SSI with the BiSS C bit set half the time. The 50 percent draw is made only for
    // roll 9, so reordering this condition would shift the later draws of a seed.
    format.bissC = protocol < 8 || (protocol == 9 && dice.chance(50));
    format.ssi = protocol == 9;
    format.compact = dice.chance(40);
    format.safeguarded = dice.chance(40);
    format.gray = dice.chance(40);
    return format;
}

/// A register value that mostly keeps the chip in BiSS C.
unsigned drawRegisterValue(Dice& dice, int address) {
    // The random byte is drawn for every address, and then the bit that picks the protocol is
    // forced: 0x80 of register 0 is set in 75 percent of draws, 0x40 of register 2 in 25 percent.
    // For the bank register the byte is dropped. There 75 percent give bank 0 and the rest one of
    // banks 0 to 3, so bank 0 comes up in 75 + 25 / 4, about 81 percent.
    auto value = static_cast<unsigned>(dice.raw() & 0xFF);
    if (address == 0) value = dice.chance(75) ? value | biss_cBit : value & ~biss_cBit;
    if (address == 2) value = dice.chance(25) ? value | ssiBit : value & ~ssiBit;
    if (address == bankSelect) value = dice.chance(75) ? 0 : static_cast<unsigned>(dice.below(4));
    return value;
}

// In 3 percent of draws gives the first value above the range, such as 32 where 0 to 31 are drawn
// otherwise. cleanResults allows TPZ_INVALID_VALUE for TPZ_SetParam because of these.
unsigned drawParameterValue(Dice& dice, int id) {
    const bool invalid = dice.chance(3);
    switch (id) {
        case TPZ_PARAM_RESOLUTION: return invalid ? 32 : static_cast<unsigned>(dice.below(32));
        case TPZ_PARAM_EXTENSION: return invalid ? 4 : static_cast<unsigned>(dice.below(4));
        case TPZ_PARAM_BISS_C: return invalid ? 2 : static_cast<unsigned>(dice.chance(70));
        case TPZ_PARAM_SSI: return invalid ? 2 : static_cast<unsigned>(dice.chance(30));
        default: return invalid ? 2 : static_cast<unsigned>(dice.chance(50));
    }
}

Call drawCall(Dice& dice) {
    using enum Call;
    static constexpr std::pair<Call, int> weights[] = {
        {chainPosition, 7}, {setInterface, 5}, {initialize, 4},  {readParams, 16},      {setParam, 14},
        {setRegister, 10},  {writeParams, 8},  {writeEeprom, 3}, {switchToBiss, 8},     {writeRegister, 8},
        {readRegister, 5},  {saveParams, 3},   {loadParams, 3},  {saveMasterConfig, 3},
    };
    // The weights need no fixed sum, as the roll is taken below whatever they add up to, now 97.
    // Each entry that the roll passes is subtracted from it: a roll of 10 is not below 7, becomes
    // 3, and is below the 5 of setInterface. A call can be added without touching the others, but
    // that changes what old seeds give.
    int total = 0;
    for (const auto& [call, weight] : weights) total += weight;
    int roll = dice.below(total);
    for (const auto& [call, weight] : weights) {
        if (roll < weight) return call;
        roll -= weight;
    }
    return readParams;
}

// Fills the fields that the call uses, whose meaning depends on the call. For readRegister `mode`
// is the number of registers to read, 1 to 4, and for writeParams it is a flag for verifying. The
// chain must not be empty.
void drawArguments(Dice& dice, Step& step, const Walk& walk) {
    const int chainLength = static_cast<int>(walk.chain.size());
    switch (step.call) {
        case Call::chainPosition:
            // An address equal to the chain length is the position just behind the last chip.
            // expected() is empty there, so a read that gives TPZ_OK at that position fails the
            // walk.
            step.address = dice.chance(15) ? chainLength : dice.below(chainLength);
            break;
        case Call::setInterface:
            step.address = dice.chance(5) ? TPZ_INTERFACE_NONE : static_cast<int>(walk.interfaceType);
            break;
        case Call::setParam:
            step.address = frameParameters.at(dice.below(frameParameters.size()));
            step.value = drawParameterValue(dice, step.address);
            step.mode = static_cast<unsigned>(dice.below(3));
            break;
        case Call::setRegister:
            // These are the registers that parameterRegister knows, so a raw register value can
            // change the frame format just as the frame parameters do.
            step.address = dice.among({0, 2, 3, 5});
            step.value = drawRegisterValue(dice, step.address);
            step.mode = static_cast<unsigned>(dice.below(3));
            break;
        case Call::writeParams: step.mode = static_cast<unsigned>(dice.chance(50)); break;
        case Call::writeRegister:
            step.address = dice.among({0, 2, 3, bankSelect});
            step.value = drawRegisterValue(dice, step.address);
            break;
        case Call::readRegister:
            step.address = dice.among({0, 2, 3, 15, bankSelect, 120});
            step.mode = static_cast<unsigned>(1 + dice.below(4));
            break;
        default: break;
    }
}

bool isRegisterFault(Fault fault) {
    return fault == Fault::refused || fault == Fault::readOnly || fault == Fault::stuck ||
           fault == Fault::badCrc;
}

std::size_t drawChip(Dice& dice, const Walk& walk) {
    return static_cast<std::size_t>(dice.below(static_cast<int>(walk.chain.size())));
}

// Registers 0 and 3 are listed twice, so each comes up in 2 of 10 draws and the others in 1 of 10.
int drawFaultRegister(Dice& dice) {
    return dice.among({0, 0, 2, 3, 3, 5, bankSelect, 15, 16, 120});
}

FaultDraw drawFault(Dice& dice, const Walk& walk) {
    using enum Fault;
    // The members of a braced list are evaluated in order, so kind, chip and steps are drawn in
    // the same order everywhere. Fault::offLine is not among the kinds, as drawOffLine draws it
    // from the other dice.
    FaultDraw fault{.kind = dice.among(
                        {refused, readOnly, stuck, busy, badCrc, flipBit, corruptCrc, unplug, failTransfer}),
                    .chip = drawChip(dice, walk),
                    .steps = 1 + dice.below(3)};
    // What `at` and `frames` hold depends on the kind: `at` is a register, a data bit, the number
    // of a driver call, or a count of good transfers before the one that fails.
    switch (fault.kind) {
        case refused:
        case readOnly:
        case stuck:
        case badCrc: fault.at = drawFaultRegister(dice); break;
        // The longest is longer than any master waits for a start bit.
        case busy: fault.frames = dice.among({3, 40, 150}); break;
        case flipBit:
            fault.at = dice.below(24);
            fault.frames = 1 + dice.below(30);
            break;
        case corruptCrc: fault.frames = 1 + dice.below(30); break;
        // Counts from 1, because clear() passes 0 to unplugAtCall to take back an unplugging that
        // has not happened yet.
        case unplug: fault.at = 1 + dice.below(60); break;
        case failTransfer: fault.at = dice.below(20); break;
        case offLine:
        case none: break;
    }
    return fault;
}

/// Draws that came after the first ones come from dice of their own, so that a seed keeps its earlier draws.
/// They are those of the walk being generated.
thread_local Dice* laterDraws = nullptr;
// XORed with the seed of a walk, so that the later dice start from another seed than the first
// ones and do not repeat their numbers.
constexpr std::uint64_t laterSeedMask = 0x5DEECE66DU;

/// A chip leaves the line for the rest of a call, after some of its frames, and is back for the reads.
void drawOffLine(Dice& dice, Step& step, const Walk& walk) {
    if (!dice.chance(4)) return;
    // The last chip, so that no other takes its slave id.
    step.faults.push_back({.kind = Fault::offLine,
                           .chip = walk.chain.size() - 1,
                           .at = dice.among({1, 2, 5}) + dice.below(400)});
}

/// Mostly none; a register fault sometimes comes with a second one, mostly on the same chip.
void drawFaults(Dice& dice, Step& step, const Walk& walk) {
    // Needs laterDraws to be set, so faults can be drawn only while generate() runs. It comes
    // before the 20 percent draw below, so a chip can leave the line in a step that gets no other
    // fault.
    drawOffLine(*laterDraws, step, walk);
    if (!dice.chance(20)) return;
    step.faults.push_back(drawFault(dice, walk));
    if (!isRegisterFault(step.faults[0].kind) || !dice.chance(35)) return;
    // The copy keeps the number of steps, and mostly the chip and the kind too. The register is
    // drawn anew, so it can turn out to be the same one, and then one register may both refuse
    // writes and send bad CRCs.
    FaultDraw second = step.faults[0];
    if (dice.chance(30)) second.chip = drawChip(dice, walk);
    if (dice.chance(50)) second.kind = dice.among({Fault::refused, Fault::readOnly, Fault::badCrc});
    second.at = drawFaultRegister(dice);
    step.faults.push_back(second);
}

/// Draws the faults, unless told not to, and what the chips hold after the call.
Step finishStep(Dice& dice, Step step, const Walk& walk, bool withFaults = true) {
    if (withFaults) drawFaults(dice, step, walk);
    // The faults of a clean walk are drawn and then dropped, not skipped, so the first dice go
    // through the same draws and the seed gives the same calls as it would with faults.
    if (walk.clean) step.faults.clear();
    for (std::size_t chip = 0; chip < walk.chain.size(); ++chip) {
        // One entry for each chip, in chain order, as Runner::take looks them up by chain index.
        step.chips.push_back({.position = dice.raw(),
                              .extension = static_cast<std::uint32_t>(dice.raw() & 0xFFFFFF),
                              .status = static_cast<std::uint8_t>(dice.below(4))});
    }
    return step;
}

// A step whose call is given gets no faults; one whose call is drawn may get some. The argument of
// value_or is evaluated either way, so a given call uses up a draw too, and replacing this by a
// conditional would change the walks of all seeds.
Step drawStep(Dice& dice, const Walk& walk, std::optional<Call> call = {}) {
    Step step{.call = call.value_or(drawCall(dice))};
    drawArguments(dice, step, walk);
    return finishStep(dice, std::move(step), walk, !call);
}

// Leaves out TPZ_MODE_IMAGE, which changes the image alone and would not reach the chip.
unsigned drawTalkingMode(Dice& dice) {
    return dice.chance(50) ? TPZ_MODE_WRITE : TPZ_MODE_VERIFY;
}

/// A parameter set on a handle whose chip has not been read: a frame parameter, or one outside the frame.
Step drawFirstSetParam(Dice& dice, const Walk& walk) {
    // The value is drawn for the frame parameter that the step had first and stays when the
    // address becomes plainParameter, so that parameter can be given anything from 0 to 32. The
    // mode is drawn again, so that the call writes to the chip.
    Step step = drawStep(dice, walk, Call::setParam);
    if (dice.chance(30)) step.address = plainParameter;
    step.mode = drawTalkingMode(dice);
    return step;
}

// Draws an address as for any such step and then replaces it, so the position that the caller asks
// for does not depend on the dice.
Step at(Dice& dice, const Walk& walk, int chainPosition) {
    Step step = drawStep(dice, walk, Call::chainPosition);
    step.address = chainPosition;
    return step;
}

/// Calls that take the chip at the chain position out of BiSS C, or back into it.
std::vector<Step> drawProtocolChange(Dice& dice, const Walk& walk, bool leave) {
    // One random byte supplies the other seven bits of the register, and the lambdas below force
    // the bit that picks the protocol. With 0x13, leaving by way of SSI writes 0x53 to register 2
    // and coming back writes 0x13; leaving by way of register 0 writes 0x13 and coming back writes
    // 0x93.
    const auto raw = static_cast<unsigned>(dice.raw() & 0xFF);
    const auto make = [&](Call call, int address, unsigned value, unsigned mode = 0) {
        return finishStep(dice, {.call = call, .address = address, .value = value, .mode = mode}, walk);
    };
    const auto ssiBits = [&](bool ssi) { return ssi ? raw | ssiBit : raw & ~ssiBit; };
    const auto biss_cBits = [&](bool bissC) { return bissC ? raw | biss_cBit : raw & ~biss_cBit; };
    const bool toSsi = dice.chance(60);
    // Leaving has five ways and coming back has six, as TPZ_SwitchToBiss leads only into BiSS C. A
    // new way that works in both directions has to go before the default case, and both counts
    // have to grow with it.
    switch (dice.below(leave ? 5 : 6)) {
        // The two parameters work in opposite directions: leaving sets the SSI parameter to 1 or
        // the BiSS C parameter to 0.
        case 0: return {make(Call::setParam, TPZ_PARAM_SSI, leave ? 1 : 0, drawTalkingMode(dice))};
        case 1: return {make(Call::setParam, TPZ_PARAM_BISS_C, leave ? 0 : 1, drawTalkingMode(dice))};
        case 2:
            return {toSsi ? make(Call::setRegister, 2, ssiBits(leave), drawTalkingMode(dice))
                          : make(Call::setRegister, 0, biss_cBits(!leave), drawTalkingMode(dice))};
        case 3:
            return {toSsi ? make(Call::writeRegister, 2, ssiBits(leave))
                          : make(Call::writeRegister, 0, biss_cBits(!leave))};
        case 4:
            // The image says which protocol the chip is to keep.
            return {toSsi ? make(Call::setParam, TPZ_PARAM_SSI, leave ? 1 : 0, TPZ_MODE_IMAGE)
                          : make(Call::setParam, TPZ_PARAM_BISS_C, leave ? 0 : 1, TPZ_MODE_IMAGE),
                    make(Call::writeEeprom, 0, 0)};
        default: return {make(Call::switchToBiss, 0, 0)};
    }
}

void append(Walk& walk, std::vector<Step> steps) {
    for (auto& step : steps) walk.steps.push_back(std::move(step));
}

/// From the own chain position, takes a chip behind it out of BiSS C, mostly back, and returns.
void appendSwitchBehind(Dice& dice, Walk& walk, int own) {
    // At least one chip must stand behind `own`, or the draw below would divide by zero;
    // generate() checks this first. In a chain of three with `own` 0 the count is 2, and the
    // position drawn is 1 or 2.
    const int behindCount = static_cast<int>(walk.chain.size()) - own - 1;
    walk.steps.push_back(at(dice, walk, own + 1 + dice.below(behindCount)));
    for (int change = 1 + dice.below(2); change > 0; --change) {
        append(walk, drawProtocolChange(dice, walk, true));
    }
    if (dice.chance(60)) append(walk, drawProtocolChange(dice, walk, false));
    // The walk returns to `own`, so the position that generate() keeps track of stays right after
    // these steps.
    walk.steps.push_back(at(dice, walk, own));
}

// ---- What the chip sends ----

/// What the chip may send: a chip in SSI that answers BiSS C frames sends either kind, as the master clocks.
std::vector<SensorValues> mayBeSent(sim::TpzSensor& chip) {
    // The first entry is what the chip sends in the protocol of its format. The second is added
    // only if it differs, so that a failure text does not offer the same values twice.
    const bool ssi = chip.format().ssi;
    std::vector values{support::sentBy(chip, ssi)};
    const bool answersBissC = chip.answersOutsideBissC || chip.answersUnderAnyFrames;
    if (ssi && answersBissC && support::sentBy(chip, false) != values[0]) {
        values.push_back(support::sentBy(chip, false));
    }
    return values;
}

std::string text(const SensorValues& values) {
    std::ostringstream out;
    out << '{' << values[0] << ", " << values[1] << ", " << values[2] << ", " << values[3] << '}';
    return out.str();
}

// A table entry of a constant and its own name.
#define NAMED(constant) std::pair<int, const char*>(constant, #constant)

using Names = std::span<const std::pair<int, const char*>>;

/// The name that a table gives a number, else the number.
std::string nameIn(Names names, int number) {
    for (const auto& [code, name] : names) {
        if (code == number) return name;
    }
    return std::to_string(number);
}

std::string resultName(int result) {
    static constexpr std::array names{
        NAMED(TPZ_OK),
        NAMED(TPZ_INVALID_HANDLE),
        NAMED(TPZ_DRIVER_NOT_FOUND),
        NAMED(TPZ_INTERFACE_NOT_FOUND),
        NAMED(TPZ_INVALID_INTERFACE),
        NAMED(TPZ_INVALID_INDEX),
        NAMED(TPZ_INVALID_ADDRESS),
        NAMED(TPZ_INVALID_VALUE),
        NAMED(TPZ_USB_FAILED),
        NAMED(TPZ_FILE_NOT_FOUND),
        NAMED(TPZ_INVALID_FILE),
        NAMED(TPZ_VERIFY_FAILED),
        NAMED(TPZ_MASTER_COMM_FAILED),
        NAMED(TPZ_COMM_FAILED),
        NAMED(TPZ_UNSUPPORTED_MASTER),
        NAMED(TPZ_NO_INTERFACE),
        NAMED(TPZ_SSI_REGISTER_ACCESS),
        NAMED(TPZ_SWITCH_FAILED),
        NAMED(TPZ_REPEATED_DATA_DIFFER),
        NAMED(TPZ_VALUE_CORRECTED),
        NAMED(TPZ_FRAMES_LOST),
        NAMED(TPZ_FRAME_RATE_TOO_HIGH),
        NAMED(TPZ_FILE_NOT_WRITTEN),
        NAMED(TPZ_REGISTER_COMM_FAILED),
    };
    return nameIn(names, result);
}

std::string parameterName(int id) {
    static constexpr std::array names{
        NAMED(TPZ_PARAM_RESOLUTION), NAMED(TPZ_PARAM_EXTENSION),     NAMED(TPZ_PARAM_BISS_C),
        NAMED(TPZ_PARAM_SSI),        NAMED(TPZ_PARAM_SSI_NO_STATUS), NAMED(TPZ_PARAM_STATUS_FORM),
        NAMED(TPZ_PARAM_SSI_GRAY),
    };
    return nameIn(names, id);
}

std::string hex(unsigned value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

std::string formatName(const sim::TpzFormat& format) {
    std::ostringstream out;
    // SSI is tested first because drawFormat can set both bits, and such a chip is listed as SSI.
    out << (format.ssi     ? "SSI"
            : format.bissC ? "BiSS C"
                           : "BiSS B")
        << ' ' << format.positionBits() << '+' << format.extensionBits() << " bits";
    if (format.compact) out << ", compact";
    if (format.safeguarded) out << ", status form";
    if (format.gray) out << ", Gray";
    return out.str();
}

// Gives the simulator's own set, so what a caller inserts or clears takes effect at once. Call it
// only with the four register faults, since any other kind would end in the set of bad CRCs.
std::set<int>& registerFaults(sim::SlaveRegisters& registers, Fault fault) {
    switch (fault) {
        case Fault::refused: return registers.refused;
        case Fault::readOnly: return registers.readOnly;
        case Fault::stuck: return registers.stuck;
        default: return registers.badCrc;
    }
}

const char* registerFaultText(Fault fault) {
    switch (fault) {
        case Fault::refused: return "refuses register ";
        case Fault::readOnly: return "refuses writes of register ";
        case Fault::stuck: return "confirms writes but keeps the value of register ";
        default: return "sends bad CRCs for register ";
    }
}

constexpr std::array registerFaultKinds{Fault::refused, Fault::readOnly, Fault::stuck, Fault::badCrc};

// startFault ends these faults after one step, whatever number of steps was drawn. Bad CRCs are
// not among them and keep their drawn length.
bool isWriteFault(Fault fault) {
    return fault == Fault::refused || fault == Fault::readOnly || fault == Fault::stuck ||
           fault == Fault::busy;
}

/// Whether the call checks each write that it makes to the chip, by reading it back or by asking for the
/// protocol that it changes.
bool verifiesItsWrites(const Step& step) {
    // The mode is compared with TPZ_MODE_VERIFY for single settings, but for writeParams any mode
    // other than 0 asks for verifying.
    switch (step.call) {
        case Call::setParam:
        case Call::setRegister: return step.mode == TPZ_MODE_VERIFY;
        case Call::writeParams: return step.mode != 0;
        case Call::writeEeprom: return true;
        default: return false;
    }
}

/// Whether the call reads back what it writes to `address`. TPZ_WriteEeprom verifies the copy that it stores;
/// its writes of registers 0 and 2 are checked only by the protocol that the chip shows after them.
bool readsBack(const Step& step, int address) {
    // Decides for canShow whether a stuck register may be used. Under TPZ_WriteEeprom a stuck
    // register 120 passes, as the identification registers are read back, while a stuck register 0
    // does not.
    if (step.call == Call::writeEeprom) {
        return (address >= sim::TpzSensor::storedCopy && address < 2 * sim::TpzSensor::storedCopy) ||
               address >= identificationRegisters;
    }
    return verifiesItsWrites(step);
}

/// One walk on a fresh world, from TPZ_Open to TPZ_Close.
class Runner {
public:
    // Keeps a reference to the walk, which must outlive the runner. The world is reset first, so
    // that nothing is left of an earlier run, and the adapter and its chips are in place before
    // TPZ_Open is called.
    explicit Runner(const Walk& walk) : walk_(walk) {
        sim::world().reset();
        adapter_ = &sim::world().plug(support::adapterOf(walk.interfaceType));
        adapter_->line().chainModel = walk.chainModel;
        for (const auto& format : walk.chain) {
            auto& added = adapter_->line().add<sim::TpzSensor>(format);
            applyBehaviour(added, walk.behaviour);
            const std::size_t index = adapter_->line().size() - 1;
            // Runs before a frame of this chip. The order matters: noteUnseenFaults looks at what
            // the frames before have met, and applyFaults then sets up the faults for the coming
            // one. The callback holds `this`, which is why a runner cannot be copied.
            added.beforeFrame = [this, index](sim::Sensor& /*sensor*/) {
                noteUnseenFaults(index);
                applyFaults(index);
            };
        }
        const int opened = TPZ_Open(&handle_);
        if (opened != TPZ_OK) fail("TPZ_Open gave " + resultName(opened));
    }

    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // To be called once, as it closes the handle and moves the outcome out. The step that fails is
    // counted in stepsRun, so shrink() can cut the walk right behind it. After a failure the
    // handle is still closed, but a bad result of that or something left open is not reported over
    // the first failure.
    Outcome finish() {
        for (const auto& step : walk_.steps) {
            if (outcome_.failed) break;
            ++outcome_.stepsRun;
            take(step);
        }
        const int closed = TPZ_Close(handle_);
        if (closed != TPZ_OK && !outcome_.failed) fail("TPZ_Close gave " + resultName(closed));
        for (const auto& resource : sim::world().leftOpen()) {
            if (!outcome_.failed) fail("left open: " + resource);
        }
        sim::world().reset();
        return std::move(outcome_);
    }

private:
    struct ActiveFault {
        FaultDraw fault;
        int stepsLeft;
    };

    // The cast to a reference throws if the sensor is of another type; the constructor adds
    // nothing but TpzSensor.
    sim::TpzSensor& chip(std::size_t index) const {
        return dynamic_cast<sim::TpzSensor&>(adapter_->line().sensor(index));
    }

    // Keeps the first failure, as the ones after it may merely follow from it.
    void fail(std::string what) {
        if (outcome_.failed) return;
        outcome_.failed = true;
        outcome_.failure = std::move(what);
    }

    void log(std::string line) { outcome_.log.push_back(std::move(line)); }

    // The order of the steps here carries the checks. current_ is set first because startFault
    // asks canShow about it, and the snapshot comes before the faults so that the counters show
    // what the call itself met. countStrikes comes before endFaults, which plugs the adapter in
    // and puts chips back on the line and so would hide what had struck.
    void take(const Step& step) {
        current_ = &step;
        const Before before = snapshot();
        for (const auto& fault : step.faults) startFault(fault);
        log(call(step));
        countStrikes(step, before);
        endFaults();
        // From here on checkResult no longer judges results, since a fault may have an effect long
        // after it has ended. A fault listed in the step counts even where startFault left it out.
        if (!active_.empty() || !step.faults.empty()) faultSeen_ = true;
        checkResult(step, before);
        checkWritten(step, before);
        // A walk that stands still takes the values of its first step after each call, so the
        // chips send the same from the first reads to the last.
        const auto& values = walk_.standStill ? walk_.steps.front().chips : step.chips;
        for (std::size_t index = 0; index < walk_.chain.size(); ++index) {
            auto& each = chip(index);
            // Takes back what is left of a flipped bit or a wrong CRC. A fault of 30 frames may
            // outlast a short call, and the reads below would then get values that the chip is not
            // expected to send.
            each.flipBit(0, 0);
            each.corruptCrc(0);
            each.moveTo(values.at(index).position);
            each.extension = values.at(index).extension;
            each.status = values.at(index).status;
        }
        for (const auto& misuse : sim::world().takeMisuse()) fail("misuse: " + misuse);
        const int single = checkReadSens();
        const int cycles = checkReadSensCycles();
        // The results of the reads go on the last line of the log. That is the line of the call,
        // or the one about the adapter being plugged in again if endFaults added it.
        outcome_.log.back() += "; reads " + resultName(single) + ", " + resultName(cycles);
    }

    // ---- What a call must have done ----

    /// What the walk needs of the world from before a call.
    struct Before {
        std::vector<int> image;
        std::vector<std::size_t> faultsMet;
        std::vector<std::uint32_t> frames;
        std::size_t transferFailures = 0;
        int chainPosition = 0;
        bool allInBissC = true;
    };

    // Register values are read through the handle and thus come from the image, not from a chip.
    // written() later compares them with the image after the call to find what a parameter
    // changed.
    Before snapshot() {
        Before before{.transferFailures = sim::world().failuresGiven(transferFunction()),
                      .chainPosition = chainPosition_};
        for (int address = 0; address < TPZ_REGISTER_COUNT; ++address) {
            int value = 0;
            TPZ_GetRegister(handle_, address, &value);
            before.image.push_back(value);
        }
        for (std::size_t index = 0; index < walk_.chain.size(); ++index) {
            before.faultsMet.push_back(chip(index).registers.faultsMet);
            before.frames.push_back(chip(index).frameCount());
            before.allInBissC = before.allInBissC && chip(index).protocol() == sim::Protocol::bissC;
        }
        return before;
    }

    int imageRegister(int address) const {
        int value = 0;
        TPZ_GetRegister(handle_, address, &value);
        return value;
    }

    /// Counts each fault that started with the step, and whether it met the call.
    void countStrikes(const Step& step, const Before& before) {
        // Skips the faults that startFault left out, so that faultsDrawn holds those that had a
        // chance to strike. A fault that lasts several steps is counted in its first step alone.
        for (const auto& fault : step.faults) {
            if (!canShow(fault)) continue;
            auto& target = chip(fault.chip);
            bool struck = false;
            switch (fault.kind) {
                case Fault::refused:
                case Fault::readOnly:
                case Fault::stuck:
                case Fault::badCrc:
                    // The counter belongs to the chip and not to the fault. If it goes from 4 to 5
                    // while two register faults are on the same chip, both count as having struck.
                    struck = target.registers.faultsMet > before.faultsMet.at(fault.chip);
                    break;
                case Fault::busy:
                case Fault::flipBit:
                case Fault::corruptCrc: struck = target.frameCount() > before.frames.at(fault.chip); break;
                case Fault::unplug: struck = !adapter_->plugged(); break;
                case Fault::failTransfer:
                    struck = sim::world().failuresGiven(transferFunction()) > before.transferFailures;
                    break;
                case Fault::offLine: struck = !target.present; break;
                case Fault::none: break;
            }
            outcome_.faultsDrawn.push_back(fault.kind);
            if (struck) outcome_.faultsStruck.push_back(fault.kind);
        }
    }

    /// A write fault that meets a chip while it answers nothing cannot be seen: the library takes what went
    /// over SSI frames for done, as its header says. Until TPZ_ReadParams reads every chip in BiSS C again,
    /// nothing says what the chips send.
    void noteUnseenFaults(std::size_t index) {
        // The growth of faultsMet is judged by the silence noted at the frame before, not by the
        // chip's state now, because the write that met the fault may itself have changed the
        // protocol. Once inDoubt_ is set, checkWritten compares nothing until a TPZ_ReadParams
        // succeeds with all chips in BiSS C.
        auto& target = chip(index);
        const bool met = target.registers.faultsMet > lastFaultsMet_.at(index);
        const bool busy = target.control.busyFrames > 0;
        if ((met || busy) && lastSilent_.at(index)) {
            if (!inDoubt_) log("  [chip " + std::to_string(index) + " met a fault that nothing could show]");
            inDoubt_ = true;
        }
        lastFaultsMet_.at(index) = target.registers.faultsMet;
        lastSilent_.at(index) = silentNow(target);
    }

    /// The results that the header allows a call on a clean line, where every chip runs BiSS C before it;
    /// empty where the walk does not judge.
    std::vector<int> cleanResults(const Step& step) const {
        // Where a result is allowed only when verifying, TPZ_OK fills its place otherwise. The
        // double entry does no harm, as checkResult only asks whether the result occurs in the
        // list.
        const bool verify = step.mode == TPZ_MODE_VERIFY;
        switch (step.call) {
            case Call::chainPosition:
            case Call::setInterface: return {TPZ_OK};
            case Call::initialize: return {TPZ_OK, TPZ_NO_INTERFACE};
            case Call::readParams:
                return {TPZ_OK, TPZ_VALUE_CORRECTED, TPZ_SSI_REGISTER_ACCESS, TPZ_NO_INTERFACE};
            case Call::setParam:
                return {TPZ_OK, TPZ_INVALID_VALUE, TPZ_NO_INTERFACE,
                        verify ? TPZ_SSI_REGISTER_ACCESS : TPZ_OK};
            case Call::setRegister:
                return {TPZ_OK, TPZ_VALUE_CORRECTED, TPZ_NO_INTERFACE, verify ? TPZ_COMM_FAILED : TPZ_OK};
            case Call::writeParams:
                return {TPZ_OK, TPZ_NO_INTERFACE, step.mode != 0 ? TPZ_SSI_REGISTER_ACCESS : TPZ_OK};
            case Call::writeEeprom:
            case Call::switchToBiss:
            case Call::writeRegister:
            case Call::readRegister: return {TPZ_OK, TPZ_NO_INTERFACE};
            default: return {};
        }
    }

    /// No false failure: on a walk without faults so far, every call whose chips all ran BiSS C gives what
    /// the header allows.
    void checkResult(const Step& step, const Before& before) {
        // Judges only calls that were made, before the first fault, with all chips in BiSS C and a
        // chip at the position. The state from before the call counts, as the call itself may take
        // a chip out of BiSS C.
        if (faultSeen_ || !before.allInBissC || lastResult_ == noCall) return;
        if (std::cmp_greater_equal(before.chainPosition, walk_.chain.size())) return;
        const auto allowed = cleanResults(step);
        if (allowed.empty() || std::ranges::count(allowed, lastResult_) > 0) return;
        fail(resultName(lastResult_) + " on a clean line, where every chip ran BiSS C");
    }

    /// The registers of bank 0 that a call gives TPZ_OK for having written, and where.
    std::vector<std::pair<int, int>> written(const Step& step, const Before& before) const {
        // Chip and image registers are paired because they differ for TPZ_WriteEeprom: the image's
        // registers from 0 on are looked for in the chip's stored copy, which starts at
        // storedCopy.
        std::vector<std::pair<int, int>> registers;  // Chip register, image register.
        const auto range = [&](int chipFirst, int imageFirst, int count) {
            for (int i = 0; i < count; ++i) registers.emplace_back(chipFirst + i, imageFirst + i);
        };
        switch (step.call) {
            case Call::setParam:
                if (step.mode == TPZ_MODE_IMAGE) break;
                // The registers that the parameter changed in the image, and the one that holds it.
                for (int address = 0; address < checkByte; ++address) {
                    const bool changed = before.image.at(address) != imageRegister(address);
                    // Setting a parameter to the value it already has changes nothing in the
                    // image, but the register that holds it is still checked: for TPZ_PARAM_SSI
                    // that is register 2. For a parameter outside the frame parameterRegister
                    // gives -1, which equals no address, so there only changed registers count.
                    if (changed || address == parameterRegister(step.address)) range(address, address, 1);
                }
                break;
            case Call::setRegister:
                if (step.mode != TPZ_MODE_IMAGE) range(step.address, step.address, 1);
                break;
            case Call::writeParams: range(0, 0, TPZ_CONFIGURATION_REGISTER_COUNT); break;
            case Call::writeEeprom:
                range(sim::TpzSensor::storedCopy, 0, TPZ_CONFIGURATION_REGISTER_COUNT);
                range(identificationRegisters, identificationRegisters, identificationCount);
                break;
            default: break;
        }
        return registers;
    }

    /// After a call that gives TPZ_OK, the chip holds what the call wrote: in bank 0, or for a raw write in
    /// the bank that it selects.
    void checkWritten(const Step& step, const Before& before) {
        // A call that was left out has noCall as its result and so ends here too. The position
        // from before the call is used below, as that is the chip the call spoke to.
        if (lastResult_ != TPZ_OK || inDoubt_) return;
        if (std::cmp_greater_equal(before.chainPosition, walk_.chain.size())) return;
        auto& target = chip(static_cast<std::size_t>(before.chainPosition));
        auto& registers = target.registers;
        std::ostringstream wrong;
        for (const auto& [address, imageAddress] : written(step, before)) {
            // Registers below bankSelect are looked up in bank 0, whichever bank the chip shows at
            // the moment. Those from bankSelect on are read directly.
            const int held = address < bankSelect ? registers.bank(0)[address] : registers[address];
            if (held != imageRegister(imageAddress)) {
                wrong << " register " << address << " holds " << hex(held) << " for "
                      << hex(imageRegister(imageAddress)) << ';';
            }
        }
        if (step.call == Call::writeRegister) {
            const auto address = static_cast<std::uint8_t>(step.address);
            // This lookup goes through the bank that the chip shows, unlike the one above, because
            // a raw write lands in the selected bank.
            if (registers[address] != (step.value & 0xFF)) {
                wrong << " register " << step.address << " holds " << hex(registers[address]) << ';';
            }
        }
        if (step.call == Call::switchToBiss && target.protocol() != sim::Protocol::bissC) {
            wrong << " the chip is not in BiSS C;";
        }
        const auto text = wrong.str();
        if (!text.empty())
            fail("TPZ_OK, but the chip at position " + std::to_string(before.chainPosition) + ":" + text);
    }

    // ---- Faults ----

    /// A chip that acknowledges a write that it does not take misleads any host that does not read it back:
    /// there the library takes the write for done, as its header says. Such a fault strikes only where a read
    /// can show it.
    bool canShow(const FaultDraw& fault) const {
        return fault.kind != Fault::stuck || readsBack(*current_, fault.at);
    }

    /// Whether a chip answers nothing now, so that nothing shows a write fault that meets it.
    bool silentNow(sim::TpzSensor& target) const {
        return walk_.behaviour == Behaviour::silent && target.protocol() != sim::Protocol::bissC;
    }

    /// A chip that refuses the selection of bank 0 is taken to show bank 0, as the header says, unless
    /// another bank was known to be selected: where it shows another that the handle has not been told of,
    /// nothing tells it from a chip without banks. Checked before every frame, as calls select banks.
    bool hidesItsBank(const FaultDraw& fault, std::size_t index, sim::TpzSensor& target) const {
        const bool refusesSelection = fault.kind == Fault::refused || fault.kind == Fault::readOnly;
        return refusesSelection && fault.at == bankSelect && target.registers[bankSelect] != 0 &&
               !bankTold_.at(index);
    }

    // Builds the register faults and the waiting of the chip anew from active_, so it can run any
    // number of times with the same result. A fault that has left active_ is gone with the next
    // call, and one that hidesItsBank holds back now can come into force before a later frame. Of
    // two busy faults on one chip the later one counts.
    void applyFaults(std::size_t index) {
        auto& target = chip(index);
        for (const Fault kind : registerFaultKinds) registerFaults(target.registers, kind).clear();
        target.control.busyFrames = 0;
        for (const auto& [fault, stepsLeft] : active_) {
            if (fault.chip != index || hidesItsBank(fault, index, target)) continue;
            if (fault.kind == Fault::busy) target.control.busyFrames = fault.frames;
            if (isRegisterFault(fault.kind)) registerFaults(target.registers, fault.kind).insert(fault.at);
        }
    }

    // Puts a fault into the world and logs it. Flipped bits and wrong CRCs return early and never
    // enter active_: they are counted in frames, not in steps, and take() withdraws the rest of
    // them after the call.
    void startFault(const FaultDraw& fault) {
        if (!canShow(fault)) {
            log("  [no fault: nothing could show it]");
            return;
        }
        auto& target = chip(fault.chip);
        std::ostringstream line;
        line << "  [chip " << fault.chip << ' ';
        switch (fault.kind) {
            case Fault::refused:
            case Fault::readOnly:
            case Fault::stuck:
            case Fault::badCrc: line << registerFaultText(fault.kind) << fault.at; break;
            case Fault::busy: line << "waits " << fault.frames << " frames before each byte"; break;
            case Fault::flipBit:
                target.flipBit(static_cast<std::size_t>(fault.at), fault.frames);
                line << "inverts data bit " << fault.at << " in " << fault.frames << " frames]";
                log(line.str());
                return;
            case Fault::corruptCrc:
                target.corruptCrc(fault.frames);
                line << "sends a wrong CRC in " << fault.frames << " frames]";
                log(line.str());
                return;
            case Fault::unplug:
                sim::world().unplugAtCall(static_cast<std::size_t>(fault.at));
                // Drops the opening with the chip's number, as this fault belongs to the adapter.
                line.str("");
                line << "  [the adapter is unplugged at driver call " << fault.at;
                break;
            case Fault::offLine:
                target.leaveLineAfter(fault.at);
                line << "leaves the line at frame " << fault.at << " of the call";
                break;
            case Fault::failTransfer:
                sim::world().failCall(transferFunction(), transferError(), 1,
                                      static_cast<std::size_t>(fault.at));
                line.str("");
                line << "  [" << transferFunction() << " fails after " << fault.at << " good calls";
                break;
            case Fault::none: break;
        }
        // A refused register drawn for 3 steps lasts 1, while bad CRCs drawn for 3 steps last 3.
        const int steps = isWriteFault(fault.kind) ? 1 : fault.steps;
        line << ", for " << steps << (steps == 1 ? " step" : " steps");
        line << ']';
        log(line.str());
        active_.push_back({fault, steps});
        // Applied now and not just before the next frame, because there noteUnseenFaults runs
        // ahead of applyFaults and would not yet see that the chip is busy.
        applyFaults(fault.chip);
    }

    const char* transferFunction() const { return transferFailure().function; }
    int transferError() const { return transferFailure().result; }
    support::TransferFailure transferFailure() const {
        return support::transferFailureOf(support::adapterOf(walk_.interfaceType));
    }

    // Counts the step that has just run. A fault of 3 steps meets three calls, but is over before
    // the reads that follow the third; one of 1 step is never there for a read. The chips are then
    // set up again without the faults that ended.
    void endFaults() {
        for (auto& fault : active_) {
            if (--fault.stepsLeft == 0) clear(fault.fault);
        }
        std::erase_if(active_, [](const ActiveFault& fault) { return fault.stepsLeft == 0; });
        for (std::size_t index = 0; index < walk_.chain.size(); ++index) applyFaults(index);
    }

    // Undoes what was set outside applyFaults. Register faults and waiting need nothing here,
    // since they vanish when the fault leaves active_ and applyFaults runs again.
    void clear(const FaultDraw& fault) {
        switch (fault.kind) {
            case Fault::unplug:
                // Comes before the adapter is plugged in again, so that an unplugging still due
                // cannot strike afterwards. The call may have ended before it reached that driver
                // call.
                sim::world().unplugAtCall(0);
                if (!adapter_->plugged()) {
                    adapter_->replug();
                    log("  [the adapter is plugged in again]");
                }
                break;
            case Fault::failTransfer: sim::world().failCall(transferFunction(), 0, 0); break;
            case Fault::offLine: {
                auto& target = chip(fault.chip);
                target.leaveLineAfter(0);
                target.present = true;
                // Back on the line it has seen no clock for long: it is not inside an access.
                target.control.reset();
                break;
            }
            default: break;
        }
    }

    // ---- Calls ----

    std::string call(const Step& step) {
        std::ostringstream line;
        const auto result = [&](int code) {
            lastResult_ = code;
            line << " = " << resultName(code);
        };
        switch (step.call) {
            case Call::chainPosition: {
                line << "TPZ_SetConfig(h, TPZ_CONFIG_CHAIN_POSITION, " << step.address << ')';
                const int code = TPZ_SetConfig(handle_, TPZ_CONFIG_CHAIN_POSITION, step.address);
                // Follows the library: a refused position leaves the old one in force, and the
                // reads are then expected from the chip there.
                if (code == TPZ_OK) chainPosition_ = step.address;
                result(code);
                break;
            }
            case Call::setInterface:
                line << "TPZ_SetInterface(h, " << step.address << ", \"\")";
                result(TPZ_SetInterface(handle_, static_cast<unsigned>(step.address), ""));
                // Reset whatever the result, so that after a failed TPZ_SetInterface nothing known
                // from before is relied on.
                chainFound_ = false;
                bankTold_.assign(bankTold_.size(), false);
                break;
            case Call::initialize:
                line << "TPZ_Initialize(h)";
                result(TPZ_Initialize(handle_));
                break;
            case Call::readParams: {
                line << "TPZ_ReadParams(h)";
                const int code = TPZ_ReadParams(handle_);
                const bool read = code == TPZ_OK || code == TPZ_VALUE_CORRECTED;
                chainFound_ = chainFound_ || read;
                // Both conditions are needed. A successful read while some chip is outside BiSS C
                // does not settle what a silent chip has taken.
                if (read && allInBissC()) inDoubt_ = false;
                result(code);
                break;
            }
            case Call::saveParams:
                line << "TPZ_SaveParams(h, file)";
                result(TPZ_SaveParams(handle_, file_.c_str()));
                break;
            case Call::loadParams:
                line << "TPZ_LoadParams(h, file)";
                result(TPZ_LoadParams(handle_, file_.c_str()));
                break;
            case Call::saveMasterConfig:
                // Before, it makes the image stand in for the sensor, as the header says.
                if (!chainFound_) {
                    // Without this the result of the step before would still stand and be judged
                    // as if it were this step's.
                    lastResult_ = noCall;
                    return "TPZ_SaveMasterConfig left out: no chain found yet";
                }
                line << "TPZ_SaveMasterConfig(h, file)";
                result(TPZ_SaveMasterConfig(handle_, masterFile_.c_str()));
                break;
            default: return transfer(step);
        }
        return line.str();
    }

    /// The calls that move registers between the image and the chip. One that fails may have left the bank
    /// that it selected unknown.
    std::string transfer(const Step& step) {
        std::string line = transferOnce(step);
        // The end of the log line tells whether the call succeeded, so a change in how
        // transferOnce ends its lines also changes which banks count as known. A failed
        // readRegister leaves the knowledge as it is, since it is a read.
        if (!line.ends_with("= TPZ_OK") && step.call != Call::readRegister) tellBank(false);
        return line;
    }

    std::string transferOnce(const Step& step) {
        std::ostringstream line;
        const auto result = [&](int code) {
            lastResult_ = code;
            line << " = " << resultName(code);
        };
        switch (step.call) {
            case Call::setParam:
                line << "TPZ_SetParam(h, " << parameterName(step.address) << ", " << step.value << ", "
                     << step.mode << ')';
                result(TPZ_SetParam(handle_, static_cast<unsigned>(step.address), step.value, step.mode));
                break;
            case Call::setRegister:
                line << "TPZ_SetRegister(h, " << step.address << ", " << hex(step.value) << ", " << step.mode
                     << ')';
                result(TPZ_SetRegister(handle_, step.address, step.value, step.mode));
                break;
            case Call::writeParams: {
                std::array<int, TPZ_CONFIGURATION_REGISTER_COUNT> results{};
                line << "TPZ_WriteParams(h, " << step.mode << (step.mode != 0 ? ", results)" : ", NULL)");
                // The array for the results is passed only when verifying, so both forms of the
                // call are tried.
                result(TPZ_WriteParams(handle_, static_cast<int>(step.mode),
                                       step.mode != 0 ? results.data() : nullptr));
                break;
            }
            case Call::writeEeprom:
                line << "TPZ_WriteEeprom(h)";
                result(TPZ_WriteEeprom(handle_));
                break;
            case Call::switchToBiss: {
                int wasSsi = untouched;
                int wasBissC = untouched;
                line << "TPZ_SwitchToBiss(h, &wasSsi, &wasBissC)";
                result(TPZ_SwitchToBiss(handle_, &wasSsi, &wasBissC));
                line << ": " << wasSsi << ", " << wasBissC;
                break;
            }
            case Call::writeRegister: {
                int count = 1;
                const int value = static_cast<int>(step.value);
                line << "TPZ_WriteRegister(h, " << step.address << ", &1, {" << hex(step.value) << "})";
                const int code = TPZ_WriteRegister(handle_, step.address, &count, &value);
                // A selection that failed leaves the bank unknown.
                if (step.address == bankSelect) tellBank(code == TPZ_OK);
                result(code);
                break;
            }
            case Call::readRegister: {
                // The step keeps the count in `mode`. It is 1 to 4, which the four values have
                // room for, and it is logged before the call, which gets a pointer to it.
                int count = static_cast<int>(step.mode);
                std::array<int, 4> values{};
                line << "TPZ_ReadRegister(h, " << step.address << ", &" << count << ", values)";
                const int first = step.address;
                const int code = TPZ_ReadRegister(handle_, first, &count, values.data());
                // Only a read that covers bankSelect tells the handle the bank. A read from
                // bankSelect on does, while one of four registers from 15 on ends at 18 and does
                // not.
                if (code == TPZ_OK && first <= bankSelect && bankSelect < first + count) tellBank(true);
                result(code);
                break;
            }
            default: break;
        }
        return line.str();
    }

    // ---- Reads ----

    /// What the chip at the chain position may send; nothing where there is none.
    std::vector<SensorValues> expected() const {
        // An empty result makes isExpected refuse all values, so a read that gives TPZ_OK where no
        // chip stands is a failure.
        if (std::cmp_greater_equal(chainPosition_, walk_.chain.size())) return {};
        return mayBeSent(chip(static_cast<std::size_t>(chainPosition_)));
    }

    bool isExpected(const SensorValues& values) const { return std::ranges::count(expected(), values) > 0; }

    std::string expectation() const {
        const auto values = expected();
        if (values.empty()) return "no chip at position " + std::to_string(chainPosition_);
        std::string line = "the chip at position " + std::to_string(chainPosition_) + ", " +
                           formatName(chip(static_cast<std::size_t>(chainPosition_)).format()) + ", sends";
        for (const auto& each : values) line += (&each == values.data() ? " " : " or ") + text(each);
        return line;
    }

    int checkReadSens() {
        SensorValues values = support::noValues;
        const int result = TPZ_ReadSens(handle_, values.data());
        // A read that gives TPZ_OK must deliver what the chip sends, and one that fails must leave
        // the caller's array as it was.
        const bool right = result == TPZ_OK ? isExpected(values) : values == support::noValues;
        ++outcome_.reads;
        if (result == TPZ_OK) ++outcome_.readsDelivered;
        if (!right) {
            fail("TPZ_ReadSens(h, values) = " + resultName(result) + ": " + text(values) + "; " +
                 expectation());
        }
        return result;
    }

    int checkReadSensCycles() {
        // The library fills one array for each element, with an entry for each cycle, and the loop
        // below puts the elements of a cycle together again. Everything is filled with `untouched`
        // first, so that what the call did not write can be told apart.
        std::array<std::array<int, readCycles>, TPZ_SENS_COUNT> arrays{};
        std::array<int, readCycles> index{};
        for (auto& array : arrays) array.fill(untouched);
        index.fill(untouched);
        const int result = TPZ_ReadSensCycles(
            handle_, arrays[TPZ_SENS_EXTENSION].data(), arrays[TPZ_SENS_POSITION].data(),
            arrays[TPZ_SENS_STATUS].data(), arrays[TPZ_SENS_WARNING].data(), index.data(), readCycles);
        // Lost frames still count as delivered: the cycles that are given must hold right values,
        // though others were missed between them.
        const bool delivered = result == TPZ_OK || result == TPZ_FRAMES_LOST;
        ++outcome_.reads;
        if (delivered) ++outcome_.readsDelivered;
        // Only the cycles before the one whose copies differ are written.
        const bool partly = result == TPZ_REPEATED_DATA_DIFFER;
        bool right = true;
        bool written = true;
        std::string got;
        for (int cycle = 0; cycle < readCycles; ++cycle) {
            SensorValues values{};
            for (int element = 0; element < TPZ_SENS_COUNT; ++element) {
                values[element] = arrays[element][cycle];
            }
            // A star in the failure text marks a cycle whose index was written.
            got += text(values) + (index[cycle] == untouched ? " " : "* ");
            // A read that fails may have numbered the cycles that it read before, but gives no values.
            const bool untouchedCycle = values == support::noValues;
            const bool correct = isExpected(values);
            if (delivered) {
                // A delivered cycle needs both right values and a number of its own.
                right = right && correct && index[cycle] != untouched;
            } else if (partly) {
                written = written && correct;
                right = right && (correct || untouchedCycle);
            } else {
                right = right && untouchedCycle;
            }
        }
        if (!right) {
            fail("TPZ_ReadSensCycles(h, ..., " + std::to_string(readCycles) + ") = " + resultName(result) +
                 ": " + got + "; " + expectation());
        }
        return result;
    }

    bool allInBissC() {
        for (std::size_t index = 0; index < walk_.chain.size(); ++index) {
            if (chip(index).protocol() != sim::Protocol::bissC) return false;
        }
        return true;
    }

    /// Whether the handle now knows the bank of the chip at the chain position.
    void tellBank(bool told) {
        // The position behind the last chip has no entry, so nothing is noted there.
        if (std::cmp_less(chainPosition_, bankTold_.size())) bankTold_.at(chainPosition_) = told;
    }

    // Must stay ahead of the vectors below, which take their sizes from it, as members are
    // initialised in the order of declaration. folder_ stands before the two file paths for the
    // same reason.
    const Walk& walk_;
    sim::Adapter* adapter_ = nullptr;
    support::TempDir folder_;
    std::string file_ = folder_.path("params.hex");
    std::string masterFile_ = folder_.path("master.txt");
    // The step being run, which canShow needs. It points into the walk and is set at the start of
    // take().
    const Step* current_ = nullptr;
    bool chainFound_ = false;  ///< By a TPZ_ReadParams since the last TPZ_SetInterface.
    int handle_ = 0;
    int chainPosition_ = 0;
    /// By chip: whether the handle has been told its bank, by an acknowledged write or a read of register 64,
    /// since the last TPZ_SetInterface and since a call that may have selected a bank failed.
    std::vector<bool> bankTold_ = std::vector<bool>(walk_.chain.size());
    std::vector<ActiveFault> active_;
    Outcome outcome_;
    int lastResult_ = noCall;
    bool faultSeen_ = false;  ///< Whether any fault has started so far.
    bool inDoubt_ = false;    ///< Whether a fault met a chip that nothing could show it in.
    std::vector<std::size_t> lastFaultsMet_ = std::vector<std::size_t>(walk_.chain.size());
    std::vector<bool> lastSilent_ = std::vector<bool>(walk_.chain.size());
};

}  // namespace

std::string faultName(Fault fault) {
    // Looked up by the number of the enumerator, so the names must stand in the order of Fault. A
    // kind added there without a name here makes at() throw.
    constexpr std::array names{"none",    "refused",    "readOnly", "stuck",        "busy",   "badCrc",
                               "flipBit", "corruptCrc", "unplug",   "failTransfer", "offLine"};
    return names.at(static_cast<std::size_t>(fault));
}

std::string behaviourName(Behaviour behaviour) {
    switch (behaviour) {
        case Behaviour::silent: return "silent";
        case Behaviour::answersBissCFrames: return "answering under BiSS C frames";
        case Behaviour::answersAnyFrames: return "answering under any frames";
    }
    return {};
}

// Draws everything that a run needs, so the same seed gives the same walk. New settings belong
// with the later dice: another draw from the first ones would change all that follows it.
Walk generate(std::uint64_t seed) {
    Dice dice{seed};
    Walk walk{.seed = seed};
    walk.interfaceType =
        static_cast<unsigned>(dice.among({TPZ_INTERFACE_KV1U, TPZ_INTERFACE_KV2U, TPZ_INTERFACE_KV3U}));
    walk.behaviour =
        dice.among({Behaviour::silent, Behaviour::answersBissCFrames, Behaviour::answersAnyFrames});
    const int chainLength = 1 + dice.below(3);
    for (int chip = 0; chip < chainLength; ++chip) walk.chain.push_back(drawFormat(dice));
    Dice later{seed ^ laterSeedMask};
    // Points to a local, so it is set back to null before the function returns. Being
    // thread_local, it lets several threads generate walks at once.
    laterDraws = &later;
    if (later.chance(30)) walk.chainModel = sim::Line::ChainModel::heldBehind;
    walk.standStill = later.chance(25);
    walk.clean = later.chance(20);

    constexpr int stepCount = 100;
    constexpr int newHandleSetParamPercent = 40;
    constexpr int switchBehindPercent = 6;
    walk.steps.push_back(drawStep(dice, walk, Call::setInterface));
    // Replaces the drawn address, which may be TPZ_INTERFACE_NONE, so that each walk starts on its
    // own interface.
    walk.steps.back().address = static_cast<int>(walk.interfaceType);
    if (dice.chance(newHandleSetParamPercent)) walk.steps.push_back(drawFirstSetParam(dice, walk));
    walk.steps.push_back(drawStep(dice, walk, Call::initialize));
    // The position that the walk last asked for, supposing that the calls succeed; Runner keeps
    // the real one. It may be the one behind the last chip, and then no chip stands behind it to
    // be switched.
    int own = 0;
    // The length is checked before steps are added, so a walk can run over. Switching a chip
    // behind adds up to 8 steps: two moves, two changes of two steps and a way back of two. From
    // 99 steps that makes 107.
    while (walk.steps.size() < stepCount) {
        if (own + 1 < chainLength && dice.chance(switchBehindPercent)) {
            appendSwitchBehind(dice, walk, own);
            continue;
        }
        walk.steps.push_back(drawStep(dice, walk));
        // This reference is not to be used after the push_back below, which may move the steps.
        const Step& step = walk.steps.back();
        if (step.call == Call::chainPosition) own = step.address;
        if (step.call == Call::setInterface && dice.chance(newHandleSetParamPercent)) {
            walk.steps.push_back(drawFirstSetParam(dice, walk));
        }
    }
    laterDraws = nullptr;
    return walk;
}

Outcome run(const Walk& walk) {
    // The runner lives until the end of this expression, which is long enough, as the outcome is
    // moved out of it.
    return Runner{walk}.finish();
}

// Takes away one step or one fault at a time and keeps each shorter walk that still fails, until a
// whole round removes nothing. Any failure counts, so the walk at the end may fail in another way
// than the first did. The walk kept always fails, and since each further round needs a removal,
// the loop comes to an end. A walk that passes is returned unchanged.
Walk shrink(Walk walk) {
    const auto first = run(walk);
    if (!first.failed) return walk;
    // Steps behind the failure never ran. If a walk of 100 steps fails in the 37th, 37 are left,
    // which saves a run for each of the other 63.
    walk.steps.resize(first.stepsRun);
    for (bool removed = true; removed;) {
        removed = false;
        for (std::size_t step = 0; step < walk.steps.size();) {
            Walk shorter = walk;
            shorter.steps.erase(shorter.steps.begin() + static_cast<std::ptrdiff_t>(step));
            const auto outcome = run(shorter);
            if (outcome.failed) {
                // The shorter walk may fail earlier than before, so its end is cut again. `step`
                // stays where it is, as the next step has moved into its place; it advances only
                // when a step turns out to be needed.
                shorter.steps.resize(outcome.stepsRun);
                walk = std::move(shorter);
                removed = true;
            } else {
                ++step;
            }
        }
        // Steps that cannot go may still carry faults that the failure does not need. Taking one
        // away can make further steps removable, hence another round.
        for (std::size_t step = 0; step < walk.steps.size(); ++step) {
            for (std::size_t fault = 0; fault < walk.steps[step].faults.size();) {
                Walk fewer = walk;
                auto& faults = fewer.steps[step].faults;
                faults.erase(faults.begin() + static_cast<std::ptrdiff_t>(fault));
                if (run(fewer).failed) {
                    walk.steps[step].faults = faults;
                    removed = true;
                } else {
                    ++fault;
                }
            }
        }
    }
    return walk;
}

// Names the settings that hold for a whole walk, the seed first, as generate() can make the full
// walk again from it. A shrunk walk keeps the seed it came from.
std::string describeSettings(const Walk& walk) {
    std::ostringstream out;
    out << "seed " << walk.seed << ", interface " << walk.interfaceType << ", chips outside BiSS C "
        << behaviourName(walk.behaviour);
    if (walk.chainModel == sim::Line::ChainModel::heldBehind)
        out << ", holding the control answers behind them";
    if (walk.standStill) out << ", standing still";
    if (walk.clean) out << ", no faults";
    out << ", chain:";
    for (std::size_t chip = 0; chip < walk.chain.size(); ++chip) {
        out << (chip == 0 ? " " : "; ") << chip << ": " << formatName(walk.chain[chip]);
    }
    return out.str();
}

// Tells the story from the log of a run, so the outcome must come from a run of this same walk.
std::string describe(const Walk& walk, const Outcome& outcome) {
    std::ostringstream out;
    out << describeSettings(walk) << '\n';
    for (const auto& line : outcome.log) out << "  " << line << '\n';
    if (outcome.failed) out << "  then " << outcome.failure << '\n';
    return out.str();
}

}  // namespace walk
