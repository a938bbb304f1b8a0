#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "simulator/control_master.h"
#include "simulator/line.h"
#include "simulator/master_registers.h"

namespace sim {

enum class MasterGeneration { kv1, kv2 };

/// A master chip on a sensor line, as an adapter sees it: 256 registers.
/// No time passes in it: an instruction is done when the write that started it returns.
class Master {
public:
    /// A KV1 reports version 0x83 and revision 1, a KV2 version 0x52 and revision 4.
    static std::unique_ptr<Master> create(MasterGeneration generation, Line& line);
    virtual ~Master() = default;

    std::uint8_t readRegister(std::uint8_t address);
    void writeRegister(std::uint8_t address, std::uint8_t value);
    std::uint8_t status() { return readRegister(reg::status); }
    void writeInstruction(std::uint8_t instruction) { writeRegister(reg::instruction, instruction); }

    /// Runs the next frame of the automatic sequence; false, and no frame, while that is off.
    /// Adapters call it where the real one would wait for a frame: per package of a run, per status poll.
    bool runAutomaticFrame();
    bool automaticFramesOn() const { return (registers_[reg::instruction] & reg::automaticFrames) != 0; }
    /// Frames run since construction.
    std::uint32_t frameCount() const { return frameCount_; }

    /// The state after power-up; what a test has set below stays.
    void reset();

    std::uint8_t version = 0;
    std::uint8_t revision = 0;
    /// Every register reads 0 and no write arrives.
    bool dead = false;
    /// Instructions are taken but never carried out, until a break removes them.
    bool hangs = false;
    /// Reads of the instruction or status register for which each instruction still shows as running.
    int busyReads = 0;
    /// A frame that no sensor answers is flagged as ever, but leaves the data memory as it was.
    bool keepsDataWithoutAnswer = false;
    /// Error bits of the status register that are reported whatever happens.
    std::uint8_t forcedErrors = 0;
    /// Registers that ignore writes.
    std::array<bool, 256> stuck{};

    /// While set, `writes` collects every register write.
    bool recording = false;
    std::vector<RegisterWrite> writes;

protected:
    /// What the channel registers say of one slot of the data memory.
    struct Slot {
        Channel channel;
        bool gray = false;
    };

    Master(Line& line, std::uint8_t chipVersion, std::uint8_t chipRevision)
        : version(chipVersion), revision(chipRevision), line_(line) {}

    std::uint8_t stored(int address) const { return registers_[address]; }
    std::uint8_t channelSetting(int slot, int offset) const;

    // What the generations do differently.
    virtual Protocol protocol() const;
    virtual int slotCount() const = 0;
    /// The CRC and Gray settings of a slot; its length is filled in afterwards.
    virtual Slot slotSettings(int slot) const = 0;
    /// The bit of the slot at which a checked CRC is stored.
    virtual int crcPosition(int crcBits) const = 0;
    virtual std::uint8_t noAnswerError() const = 0;
    virtual int maxAccessBytes() const = 0;
    virtual bool usesControlCommunication(std::uint8_t instruction) const = 0;
    /// Whether a BiSS-B access that no slave reacts to ends by itself.
    virtual bool hasAccessWatchdog() const = 0;

private:
    /// What the last frame and the last access have left behind.
    struct State {
        std::uint8_t frameErrors = 0;
        std::uint8_t accessErrors = 0;
        std::uint16_t validFlags = 0;
        bool cds = false;
        bool accessEnded = false;
        int bytesBeforeError = 0;
        int framesWithCdm0 = control::idleFrames;
        std::uint8_t runningInstruction = 0;  ///< Still shown in the instruction register.
        int readsUntilDone = 0;
        bool clockLow = false;
        bool forcedFrameOpen = false;
    };

    // master.cpp: registers and instructions
    std::uint8_t statusByte() const;
    std::uint8_t accessStatusByte() const;
    void countPoll();
    bool receivesInto(std::uint8_t address) const;
    bool canRunFrames() const { return !dead && !hangs && line_.idleLevel == Line::IdleLevel::high; }
    void execute(std::uint8_t instruction);
    void showAsRunning(std::uint8_t instruction, int reads);
    void forceClock(std::uint8_t value);

    // master_frames.cpp
    bool runFrame(Cdm cdm);
    void initializeLine();
    void endFrame(bool cdm);
    bool slotEnabled(int slot) const;
    bool receiveSlot(int slot, BitReader& reader, bool ssi);

    // master_access.cpp
    std::span<std::uint8_t> accessData();
    int accessSlaveId() const;
    int accessAddress() const;
    bool accessWrites() const;
    void runControlAccess();
    void runBissBAccess();
    void endAccess(const AccessResult& result, std::uint8_t furtherErrors);

    Line& line_;
    std::array<std::uint8_t, 256> registers_{};
    State state_;
    std::uint32_t frameCount_ = 0;
};

}  // namespace sim
