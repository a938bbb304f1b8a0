#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "simulator/sensor.h"

namespace sim {

/// The cable from a master to a chain of up to eight sensors; the first one added has slave id 0.
class Line {
public:
    template <typename SensorType = Sensor, typename... Arguments>
    SensorType& add(Arguments&&... arguments) {
        auto sensor = std::make_unique<SensorType>(std::forward<Arguments>(arguments)...);
        auto& added = *sensor;
        sensors_.push_back(std::move(sensor));
        return added;
    }
    void clear() { sensors_.clear(); }
    std::size_t size() const { return sensors_.size(); }
    Sensor& sensor(std::size_t index = 0) { return *sensors_.at(index); }

private:
    std::vector<std::unique_ptr<Sensor>> sensors_;
};

}  // namespace sim
