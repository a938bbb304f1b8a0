#pragma once

#include <cstdint>
#include <vector>

#include "protocol/multi_cycle_data.h"

namespace biss {

/// BiSS control communication as whole operations.
class ControlCommunicationI {
public:
    /// Returns the number of bytes written.
    virtual std::uint32_t writeSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                              const std::vector<std::uint8_t>& bytes) = 0;
    virtual std::vector<std::uint8_t> readSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                                         std::uint8_t count) = 0;

    /// Returns the answer bits of the selected slaves.
    virtual std::uint8_t sendCommand(std::uint8_t selection, std::uint8_t command) = 0;

    // These look at no answer.
    virtual void writeSlaveRegistersUnchecked(std::uint8_t slaveId, std::uint8_t address,
                                              const std::vector<std::uint8_t>& bytes) = 0;
    virtual void sendCommandUnchecked(std::uint8_t selection, std::uint8_t command) = 0;

protected:
    ~ControlCommunicationI() = default;
};

/// Control communication in software, on a master that can only run frames with a chosen CDM.
class ControlCommunicationEmulation final : public ControlCommunicationI {
public:
    /// With `unchecked`, `writeSlaveRegisters` looks at no answer either.
    explicit ControlCommunicationEmulation(PackageBasedMultiCycleDataI& master, bool unchecked = false)
        : master_(&master), unchecked_(unchecked) {}

    /// A transfer that breaks off gives a short count;
    /// one that does so in the first byte gives `exception::RegisterAccessFailed`.
    std::uint32_t writeSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                      const std::vector<std::uint8_t>& bytes) override;

    /// A transfer that breaks off gives the good bytes before the break, which may be none. Only a slave that
    /// refuses the first byte gives `exception::RegisterAccessFailed`.
    std::vector<std::uint8_t> readSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                                 std::uint8_t count) override;

    std::uint8_t sendCommand(std::uint8_t selection, std::uint8_t command) override;
    void writeSlaveRegistersUnchecked(std::uint8_t slaveId, std::uint8_t address,
                                      const std::vector<std::uint8_t>& bytes) override;

    /// Fails with `std::runtime_error` after the start bit: a command cannot be run without its answers.
    void sendCommandUnchecked(std::uint8_t selection, std::uint8_t command) override;

    /// The acknowledge bits of the last operation.
    std::uint16_t acknowledges() const { return acknowledges_; }

private:
    PackageBasedMultiCycleDataI* master_;
    std::uint16_t acknowledges_ = 0;
    bool unchecked_;
};

}  // namespace biss
