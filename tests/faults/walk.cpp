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

void applyBehaviour(sim::TpzSensor& chip, Behaviour behaviour) {
    chip.answersOutsideBissC = behaviour == Behaviour::answers;
}

/// Draws from the seed alone, the same on every platform.
class Dice {
public:
    explicit Dice(std::uint64_t seed) : engine_(seed) {}

    std::uint64_t raw() { return engine_(); }
    int below(int count) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(count)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename Value>
    Value among(std::initializer_list<Value> values) {
        return values.begin()[below(static_cast<int>(values.size()))];
    }

private:
    std::mt19937_64 engine_;
};

constexpr std::array frameParameters{TPZ_PARAM_RESOLUTION, TPZ_PARAM_EXTENSION,     TPZ_PARAM_BISS_C,
                                     TPZ_PARAM_SSI,        TPZ_PARAM_SSI_NO_STATUS, TPZ_PARAM_STATUS_FORM,
                                     TPZ_PARAM_SSI_GRAY};
constexpr int bankSelect = sim::SlaveRegisters::bankSelect;
constexpr int biss_cBit = 0x80;  // Register 0.
constexpr int ssiBit = 0x40;     // Register 2.
constexpr int readCycles = 3;

sim::TpzFormat drawFormat(Dice& dice) {
    sim::TpzFormat format;
    format.lengthCode = static_cast<std::uint8_t>(dice.below(32));
    format.extensionCode = static_cast<std::uint8_t>(dice.below(4));
    // Mostly BiSS C, as chips are delivered; the calls take them to the other protocols.
    const int protocol = dice.below(10);
    format.bissC = protocol < 8 || (protocol == 9 && dice.chance(50));
    format.ssi = protocol == 9;
    format.compact = dice.chance(40);
    format.safeguarded = dice.chance(40);
    format.gray = dice.chance(40);
    return format;
}

/// A register value that mostly keeps the chip in BiSS C.
unsigned drawRegisterValue(Dice& dice, int address) {
    auto value = static_cast<unsigned>(dice.raw() & 0xFF);
    if (address == 0) value = dice.chance(75) ? value | biss_cBit : value & ~biss_cBit;
    if (address == 2) value = dice.chance(25) ? value | ssiBit : value & ~ssiBit;
    if (address == bankSelect) value = dice.chance(75) ? 0 : static_cast<unsigned>(dice.below(4));
    return value;
}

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
        {chainPosition, 7}, {setInterface, 5}, {initialize, 4},  {readParams, 16},  {setParam, 14},
        {setRegister, 10},  {writeParams, 8},  {writeEeprom, 3}, {switchToBiss, 8}, {writeRegister, 8},
        {readRegister, 5},  {saveParams, 3},   {loadParams, 3},
    };
    int total = 0;
    for (const auto& [call, weight] : weights) total += weight;
    int roll = dice.below(total);
    for (const auto& [call, weight] : weights) {
        if (roll < weight) return call;
        roll -= weight;
    }
    return readParams;
}

void drawArguments(Dice& dice, Step& step, const Walk& walk) {
    const int chainLength = static_cast<int>(walk.chain.size());
    switch (step.call) {
        case Call::chainPosition:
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

void drawFault(Dice& dice, Step& step, const Walk& walk) {
    using enum Fault;
    if (!dice.chance(20)) return;
    step.fault = dice.among({refused, readOnly, stuck, badCrc, flipBit, corruptCrc, unplug, failTransfer});
    step.faultChip = static_cast<std::size_t>(dice.below(static_cast<int>(walk.chain.size())));
    step.faultSteps = 1 + dice.below(3);
    switch (step.fault) {
        case refused:
        case readOnly:
        case stuck:
        case badCrc: step.faultAt = dice.among({0, 0, 2, 3, 3, 5, bankSelect, 15, 16, 120}); break;
        case flipBit:
            step.faultAt = dice.below(24);
            step.faultFrames = 1 + dice.below(30);
            break;
        case corruptCrc: step.faultFrames = 1 + dice.below(30); break;
        case unplug: step.faultAt = 1 + dice.below(60); break;
        case failTransfer: step.faultAt = dice.below(20); break;
        case none: break;
    }
}

Step drawStep(Dice& dice, const Walk& walk, std::optional<Call> call = {}) {
    Step step{.call = call.value_or(drawCall(dice))};
    drawArguments(dice, step, walk);
    if (!call) drawFault(dice, step, walk);
    for (std::size_t chip = 0; chip < walk.chain.size(); ++chip) {
        step.chips.push_back({.position = dice.raw(),
                              .extension = static_cast<std::uint32_t>(dice.raw() & 0xFFFFFF),
                              .status = static_cast<std::uint8_t>(dice.below(4))});
    }
    return step;
}

// ---- What the chip sends ----

/// What the chip may send: a chip in SSI that answers BiSS C frames sends either kind, as the master clocks.
std::vector<SensorValues> mayBeSent(sim::TpzSensor& chip) {
    const bool ssi = chip.format().ssi;
    std::vector values{support::sentBy(chip, ssi)};
    if (ssi && chip.answersOutsideBissC && support::sentBy(chip, false) != values[0])
        values.push_back(support::sentBy(chip, false));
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
    out << (format.ssi     ? "SSI"
            : format.bissC ? "BiSS C"
                           : "BiSS B")
        << ' ' << format.positionBits() << '+' << format.extensionBits() << " bits";
    if (format.compact) out << ", compact";
    if (format.safeguarded) out << ", status form";
    if (format.gray) out << ", Gray";
    return out.str();
}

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

/// One walk on a fresh world, from TPZ_Open to TPZ_Close.
class Runner {
public:
    explicit Runner(const Walk& walk) : walk_(walk) {
        sim::world().reset();
        adapter_ = &sim::world().plug(support::adapterOf(walk.interfaceType));
        for (const auto& format : walk.chain) {
            applyBehaviour(adapter_->line().add<sim::TpzSensor>(format), walk.behaviour);
        }
        const int opened = TPZ_Open(&handle_);
        if (opened != TPZ_OK) fail("TPZ_Open gave " + resultName(opened));
    }

    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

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
        Step step;
        int stepsLeft;
    };

    sim::TpzSensor& chip(std::size_t index) const {
        return dynamic_cast<sim::TpzSensor&>(adapter_->line().sensor(index));
    }

    void fail(std::string what) {
        if (outcome_.failed) return;
        outcome_.failed = true;
        outcome_.failure = std::move(what);
    }

    void log(std::string line) { outcome_.log.push_back(std::move(line)); }

    void take(const Step& step) {
        startFault(step);
        log(call(step));
        endFaults();
        for (std::size_t index = 0; index < walk_.chain.size(); ++index) {
            auto& each = chip(index);
            each.flipBit(0, 0);
            each.corruptCrc(0);
            each.moveTo(step.chips[index].position);
            each.extension = step.chips[index].extension;
            each.status = step.chips[index].status;
        }
        for (const auto& misuse : sim::world().takeMisuse()) fail("misuse: " + misuse);
        const int single = checkReadSens();
        const int cycles = checkReadSensCycles();
        outcome_.log.back() += "; reads " + resultName(single) + ", " + resultName(cycles);
    }

    // ---- Faults ----

    static bool isWriteFault(Fault fault) {
        return fault == Fault::refused || fault == Fault::readOnly || fault == Fault::stuck;
    }

    /// Whether the call checks each write that it makes to the chip, by reading it back or by asking for the
    /// protocol that it changes.
    static bool verifiesItsWrites(const Step& step) {
        switch (step.call) {
            case Call::setParam:
            case Call::setRegister: return step.mode == TPZ_MODE_VERIFY;
            case Call::writeParams: return step.mode != 0;
            case Call::writeEeprom: return true;
            default: return false;
        }
    }

    /// A chip outside BiSS C cannot answer writes, and one that acknowledges a write that it does not take
    /// misleads any host that does not read it back: there the library takes the write for done, as its
    /// header says. Such faults strike only where something can show them, for the one call.
    bool canShow(const Step& step) {
        if (!isWriteFault(step.fault)) return true;
        if (chip(step.faultChip).protocol() != sim::Protocol::bissC) return false;
        return step.fault != Fault::stuck || verifiesItsWrites(step);
    }

    void startFault(const Step& step) {
        if (step.fault == Fault::none) return;
        if (!canShow(step)) {
            log("  [no fault: nothing could show it]");
            return;
        }
        auto& target = chip(step.faultChip);
        std::ostringstream line;
        line << "  [chip " << step.faultChip << ' ';
        switch (step.fault) {
            case Fault::refused:
            case Fault::readOnly:
            case Fault::stuck:
            case Fault::badCrc:
                registerFaults(target.registers, step.fault).insert(step.faultAt);
                line << registerFaultText(step.fault) << step.faultAt;
                break;
            case Fault::flipBit:
                target.flipBit(static_cast<std::size_t>(step.faultAt), step.faultFrames);
                line << "inverts data bit " << step.faultAt << " in " << step.faultFrames << " frames]";
                log(line.str());
                return;
            case Fault::corruptCrc:
                target.corruptCrc(step.faultFrames);
                line << "sends a wrong CRC in " << step.faultFrames << " frames]";
                log(line.str());
                return;
            case Fault::unplug:
                sim::world().unplugAtCall(static_cast<std::size_t>(step.faultAt));
                line.str("");
                line << "  [the adapter is unplugged at driver call " << step.faultAt;
                break;
            case Fault::failTransfer:
                sim::world().failCall(transferFunction(), transferError(), 1,
                                      static_cast<std::size_t>(step.faultAt));
                line.str("");
                line << "  [" << transferFunction() << " fails after " << step.faultAt << " good calls";
                break;
            case Fault::none: break;
        }
        const int steps = isWriteFault(step.fault) ? 1 : step.faultSteps;
        line << ", for " << steps << (steps == 1 ? " step]" : " steps]");
        log(line.str());
        active_.push_back({step, steps});
    }

    const char* transferFunction() const {
        return walk_.interfaceType == TPZ_INTERFACE_KV1U ? "FT_Read" : "libusb_bulk_transfer";
    }
    int transferError() const {
        constexpr int ftdiError = 4;
        constexpr int usbTimeout = -7;
        return walk_.interfaceType == TPZ_INTERFACE_KV1U ? ftdiError : usbTimeout;
    }

    void endFaults() {
        for (auto& fault : active_) {
            if (--fault.stepsLeft == 0) clear(fault.step);
        }
        std::erase_if(active_, [](const ActiveFault& fault) { return fault.stepsLeft == 0; });
    }

    void clear(const Step& step) {
        switch (step.fault) {
            case Fault::refused:
            case Fault::readOnly:
            case Fault::stuck:
            case Fault::badCrc:
                registerFaults(chip(step.faultChip).registers, step.fault).erase(step.faultAt);
                break;
            case Fault::unplug:
                sim::world().unplugAtCall(0);
                if (!adapter_->plugged()) {
                    adapter_->replug();
                    log("  [the adapter is plugged in again]");
                }
                break;
            case Fault::failTransfer: sim::world().failCall(transferFunction(), 0, 0); break;
            default: break;
        }
    }

    // ---- Calls ----

    std::string call(const Step& step) {
        std::ostringstream line;
        const auto result = [&](int code) { line << " = " << resultName(code); };
        switch (step.call) {
            case Call::chainPosition: {
                line << "TPZ_SetConfig(h, TPZ_CONFIG_CHAIN_POSITION, " << step.address << ')';
                const int code = TPZ_SetConfig(handle_, TPZ_CONFIG_CHAIN_POSITION, step.address);
                if (code == TPZ_OK) chainPosition_ = step.address;
                result(code);
                break;
            }
            case Call::setInterface:
                line << "TPZ_SetInterface(h, " << step.address << ", \"\")";
                result(TPZ_SetInterface(handle_, static_cast<unsigned>(step.address), ""));
                break;
            case Call::initialize:
                line << "TPZ_Initialize(h)";
                result(TPZ_Initialize(handle_));
                break;
            case Call::readParams:
                line << "TPZ_ReadParams(h)";
                result(TPZ_ReadParams(handle_));
                break;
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
                result(TPZ_WriteRegister(handle_, step.address, &count, &value));
                break;
            }
            case Call::readRegister: {
                int count = static_cast<int>(step.mode);
                std::array<int, 4> values{};
                line << "TPZ_ReadRegister(h, " << step.address << ", &" << count << ", values)";
                result(TPZ_ReadRegister(handle_, step.address, &count, values.data()));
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
        }
        return line.str();
    }

    // ---- Reads ----

    /// What the chip at the chain position may send; nothing where there is none.
    std::vector<SensorValues> expected() const {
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
        std::array<std::array<int, readCycles>, TPZ_SENS_COUNT> arrays{};
        std::array<int, readCycles> index{};
        for (auto& array : arrays) array.fill(untouched);
        index.fill(untouched);
        const int result = TPZ_ReadSensCycles(
            handle_, arrays[TPZ_SENS_EXTENSION].data(), arrays[TPZ_SENS_POSITION].data(),
            arrays[TPZ_SENS_STATUS].data(), arrays[TPZ_SENS_WARNING].data(), index.data(), readCycles);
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
            for (int element = 0; element < TPZ_SENS_COUNT; ++element)
                values[element] = arrays[element][cycle];
            got += text(values) + (index[cycle] == untouched ? " " : "* ");
            // A read that fails may have numbered the cycles that it read before, but gives no values.
            const bool untouchedCycle = values == support::noValues;
            const bool correct = isExpected(values);
            if (delivered) {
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

    const Walk& walk_;
    sim::Adapter* adapter_ = nullptr;
    support::TempDir folder_;
    std::string file_ = folder_.path("params.hex");
    int handle_ = 0;
    int chainPosition_ = 0;
    std::vector<ActiveFault> active_;
    Outcome outcome_;
};

}  // namespace

Walk generate(std::uint64_t seed) {
    Dice dice{seed};
    Walk walk{.seed = seed};
    walk.interfaceType =
        static_cast<unsigned>(dice.among({TPZ_INTERFACE_KV1U, TPZ_INTERFACE_KV2U, TPZ_INTERFACE_KV3U}));
    walk.behaviour = dice.chance(50) ? Behaviour::answers : Behaviour::silent;
    const int chainLength = 1 + dice.below(3);
    for (int chip = 0; chip < chainLength; ++chip) walk.chain.push_back(drawFormat(dice));

    constexpr int stepCount = 100;
    walk.steps.push_back(drawStep(dice, walk, Call::setInterface));
    walk.steps.back().address = static_cast<int>(walk.interfaceType);
    walk.steps.push_back(drawStep(dice, walk, Call::initialize));
    while (walk.steps.size() < stepCount) walk.steps.push_back(drawStep(dice, walk));
    return walk;
}

Outcome run(const Walk& walk) {
    return Runner{walk}.finish();
}

Walk shrink(Walk walk) {
    const auto first = run(walk);
    if (!first.failed) return walk;
    walk.steps.resize(first.stepsRun);
    for (bool removed = true; removed;) {
        removed = false;
        for (std::size_t step = 0; step < walk.steps.size();) {
            Walk shorter = walk;
            shorter.steps.erase(shorter.steps.begin() + static_cast<std::ptrdiff_t>(step));
            const auto outcome = run(shorter);
            if (outcome.failed) {
                shorter.steps.resize(outcome.stepsRun);
                walk = std::move(shorter);
                removed = true;
            } else {
                ++step;
            }
        }
        for (auto& step : walk.steps) {
            if (step.fault == Fault::none) continue;
            Walk faultless = walk;
            faultless.steps[static_cast<std::size_t>(&step - walk.steps.data())].fault = Fault::none;
            const auto outcome = run(faultless);
            if (outcome.failed) {
                step.fault = Fault::none;
                removed = true;
            }
        }
    }
    return walk;
}

std::string describeSettings(const Walk& walk) {
    std::ostringstream out;
    out << "seed " << walk.seed << ", interface " << walk.interfaceType << ", behaviour "
        << (walk.behaviour == Behaviour::silent ? "silent" : "answers") << " outside BiSS C, chain:";
    for (std::size_t chip = 0; chip < walk.chain.size(); ++chip) {
        out << (chip == 0 ? " " : "; ") << chip << ": " << formatName(walk.chain[chip]);
    }
    return out.str();
}

std::string describe(const Walk& walk, const Outcome& outcome) {
    std::ostringstream out;
    out << describeSettings(walk) << '\n';
    for (const auto& line : outcome.log) out << "  " << line << '\n';
    if (outcome.failed) out << "  then " << outcome.failure << '\n';
    return out.str();
}

}  // namespace walk
