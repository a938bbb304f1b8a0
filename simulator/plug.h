#pragma once

namespace sim {

/// A driver's hold on an adapter, which is lost for good when the adapter is unplugged.
template <typename AdapterType>
class Plug {
public:
    explicit Plug(AdapterType& adapter) : adapter_(&adapter), connection_(adapter.connection()) {}

    bool alive() const { return adapter_->plugged() && adapter_->connection() == connection_; }
    AdapterType& adapter() const { return *adapter_; }

    bool operator==(const Plug&) const = default;

private:
    AdapterType* adapter_;
    int connection_;
};

}  // namespace sim
