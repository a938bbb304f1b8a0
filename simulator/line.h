#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "simulator/bits.h"
#include "simulator/sensor.h"

namespace sim {

/// The cable from a master to a chain of up to eight sensors.
/// The first one added has slave id 0; the data of the last one reach the master first.
class Line {
public:
    static constexpr std::size_t maxSensors = 8;

    template <typename SensorType = Sensor, typename... Arguments>
    SensorType& add(Arguments&&... arguments) {
        auto sensor = std::make_unique<SensorType>(std::forward<Arguments>(arguments)...);
        auto& added = *sensor;
        attach(std::move(sensor));
        return added;
    }
    /// A sensor with these data channels: `line.add({{26, 0x43}, {8, 0}})`.
    Sensor& add(std::vector<Channel> channels, Protocol protocol = Protocol::bissC);
    void clear();
    std::size_t size() const { return sensors_.size(); }
    Sensor& sensor(std::size_t index = 0) { return *sensors_.at(index); }
    /// The sensor that answers to a slave id; null when there is none.
    Sensor* slave(int id);

    /// Clocks the sensors in a frame of the master's protocol: the reader gives the level of SL at each
    /// clock until the frame is ended.
    BitReader startFrame(Protocol clocked = Protocol::bissC);
    /// Lets the sensors' time-out run, at which they take the CDM bit.
    void endFrame(bool cdm);
    /// One BiSS C frame for the sake of its control bits, with the CDM chosen by the CDS that it returns.
    bool exchangeControlBits(bool cdmOnCds0, bool cdmOnCds1);

    /// The level of SL between frames. No frame can start while it is low.
    enum class IdleLevel { high, lowUntilClocked, stuckLow };
    IdleLevel idleLevel = IdleLevel::high;
    /// Clocks that the sensors spend between their acknowledge and their start bit.
    int processingClocks = 0;
    /// The line delay that a master measures, in quarters of a clock.
    std::uint8_t delay = 0;

    /// How a chain carries the frames of chips that send no BiSS C frame. Behind the last chip the line is
    /// low until the time-out in both.
    enum class ChainModel {
        /// Every chip that sends a BiSS C frame puts its control answer on the line, and the chip whose frame
        /// comes first decides whether the frame starts with an acknowledge and a start bit: one that sends
        /// SSI there leaves them out for all.
        eachAnswers,
        /// A chip that sends no BiSS C frame keeps the control answers of the chips at higher ids off the
        /// line, and one that sends SSI sends its frame in its place: the frame starts as the first chip that
        /// sends BiSS starts it, and the SSI frame stands where that chip's BiSS frame would.
        heldBehind,
    };
    ChainModel chainModel = ChainModel::eachAnswers;

    /// From now on keeps the control bits of every frame, one '0' or '1' each.
    void startRecording();
    const std::string& cdmBits() const { return cdmBits_; }
    const std::string& cdsBits() const { return cdsBits_; }
    /// What the sensors sent in the last frame, from the first clock on.
    std::string lastFrame() const { return stream_.text(); }
    std::uint32_t frameCount() const { return frameCount_; }

private:
    void attach(std::unique_ptr<Sensor> sensor);
    void findChain();
    void appendHeader(Protocol clocked);
    /// The protocol of the frame's start: that of the chip whose frame comes first, or of the first that
    /// sends BiSS.
    Protocol leadingProtocol(Protocol clocked) const;
    bool carriesCds(std::size_t id, Protocol clocked) const;

    std::vector<std::unique_ptr<Sensor>> sensors_;
    std::vector<Sensor*> chain_;  ///< The sensors present, by slave id.
    BitStream stream_;
    bool cds_ = false;
    std::uint32_t frameCount_ = 0;
    bool recording_ = false;
    std::string cdmBits_;
    std::string cdsBits_;
};

}  // namespace sim
