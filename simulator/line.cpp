/*
 * Builds what a chain of sensors puts on the line in a frame and passes the master's CDM bit back
 * to them. `startFrame` lists the sensors present, composes the header and lets each append its
 * data; `endFrame` then closes the frame on that same list. The CDS bit found while composing the
 * header is kept in between, for the recording and for the choice of the CDM.
 */
#include "simulator/line.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

Sensor& Line::add(std::vector<Channel> channels, Protocol protocol) {
    attach(std::make_unique<Sensor>(std::move(channels), protocol));
    return *sensors_.back();
}

void Line::attach(std::unique_ptr<Sensor> sensor) {
    if (sensors_.size() == maxSensors) throw std::length_error("a line takes eight sensors");
    sensors_.push_back(std::move(sensor));
}

void Line::clear() {
    // The chain holds bare pointers to sensors that the other list owns, so it is emptied first.
    chain_.clear();
    sensors_.clear();
}

void Line::findChain() {
    chain_.clear();
    // Absent sensors take up no id: with the middle one of three missing, the third answers as
    // slave 1.
    for (const auto& sensor : sensors_) {
        if (sensor->present) chain_.push_back(sensor.get());
    }
}

Sensor* Line::slave(int id) {
    findChain();
    return std::cmp_less(id, chain_.size()) ? chain_[id] : nullptr;
}

BitReader Line::startFrame(Protocol clocked) {
    for (const auto& sensor : sensors_) sensor->startFrame();
    findChain();
    stream_.clear();
    cds_ = false;
    // A single chip that does not drive its output silences the chain: the frame stays empty.
    if (chain_.empty() || !std::ranges::all_of(chain_, &Sensor::drivesOutput)) return {stream_, true};

    appendHeader(clocked);
    std::for_each(chain_.rbegin(), chain_.rend(),
                  [&](Sensor* sensor) { sensor->shiftOut(stream_, sensor->answersAs(clocked)); });
    // The sensors hold the line low until their time-out.
    return {stream_, false};
}

Protocol Line::leadingProtocol(Protocol clocked) const {
    const Protocol first = chain_.back()->answersAs(clocked);
    if (chainModel == ChainModel::eachAnswers || first != Protocol::ssi) return first;
    // With BiSS C at id 0 and SSI at id 1, the search from the far end passes the SSI chip and
    // returns BiSS C; the first model has already returned SSI.
    for (auto sensor = chain_.rbegin(); sensor != chain_.rend(); ++sensor) {
        if (const Protocol sent = (*sensor)->answersAs(clocked); sent != Protocol::ssi) return sent;
    }
    return Protocol::ssi;
}

/// A sensor that sends no BiSS C frame of its own keeps its CDS off the line; in the second model it keeps
/// those of the sensors at higher ids off too.
bool Line::carriesCds(std::size_t id, Protocol clocked) const {
    const auto sendsBissC = [clocked](Sensor* sensor) {
        return sensor->answersAs(clocked) == Protocol::bissC;
    };
    if (chainModel == ChainModel::eachAnswers) return sendsBissC(chain_[id]);
    // The range includes the sensor itself. With BiSS C, SSI and BiSS C at ids 0 to 2, id 2 is
    // heard in the first model but not in this one.
    return std::all_of(chain_.begin(), chain_.begin() + static_cast<std::ptrdiff_t>(id) + 1, sendsBissC);
}

/// The first clock only latches the position; acknowledge, start bit and CDS follow.
void Line::appendHeader(Protocol clocked) {
    const Protocol protocol = leadingProtocol(clocked);
    if (protocol == Protocol::ssi) return;
    // With two processing clocks the header reads 10, 00, 1 and then CDS; BiSS B stops after the
    // start bit.
    stream_.append(0b10, 2);
    for (int clock = 0; clock < processingClocks; ++clock) stream_.append(0, 1);
    stream_.append(1, 1);
    if (protocol == Protocol::bissB) return;

    for (std::size_t id = 0; id < chain_.size(); ++id) {
        if (carriesCds(id, clocked)) cds_ |= chain_[id]->control.cds(static_cast<int>(id));
    }
    stream_.append(cds_ ? 1 : 0, 1);
}

void Line::endFrame(bool cdm) {
    int id = 0;
    for (Sensor* sensor : chain_) sensor->endFrame(id++, cdm);
    if (idleLevel == IdleLevel::lowUntilClocked) idleLevel = IdleLevel::high;
    ++frameCount_;
    if (recording_) {
        cdmBits_ += cdm ? '1' : '0';
        cdsBits_ += cds_ ? '1' : '0';
    }
}

bool Line::exchangeControlBits(bool cdmOnCds0, bool cdmOnCds1) {
    startFrame(Protocol::bissC);
    // CDS is settled by `startFrame`, so the CDM can depend on it within the same frame.
    endFrame(cds_ ? cdmOnCds1 : cdmOnCds0);
    return cds_;
}

void Line::startRecording() {
    recording_ = true;
    cdmBits_.clear();
    cdsBits_.clear();
}

}  // namespace sim
