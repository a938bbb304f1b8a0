#pragma once

#include <functional>
#include <stdexcept>
#include <utility>

namespace rivo {

enum class access_t { readWrite = 0, readOnly = 1 };

/// One configuration value, whatever its access.
template <typename Value>
class VirtualConfigValue {
public:
    virtual ~VirtualConfigValue() = default;

    virtual bool isReadOnly() const = 0;
    virtual bool validate(const Value& value) const = 0;
    virtual bool isValid() const = 0;
    virtual const Value& get() const = 0;

    /// Fails with `std::invalid_argument` when read-only, and with `std::domain_error` for a refused value.
    virtual void set(const Value& value) = 0;
};

/// A configuration value with its validator.
template <typename Value, access_t access>
class ConfigValue final : public VirtualConfigValue<Value> {
public:
    using Validator = std::function<bool(const Value&)>;

    /// Accepts every value.
    ConfigValue() : ConfigValue([](const Value&) { return true; }) {}
    explicit ConfigValue(Validator validator, Value initial = {})
        : validator_(std::move(validator)), value_(std::move(initial)) {}

    bool isReadOnly() const override { return access == access_t::readOnly; }
    bool validate(const Value& value) const override { return validator_(value); }
    bool isValid() const override { return validate(value_); }
    const Value& get() const override { return value_; }

    void set(const Value& value) override {
        if (isReadOnly()) throw std::invalid_argument("Configuration is read-only.");
        if (!validate(value)) throw std::domain_error("Invalid Value for Config for Configuration.");
        value_ = value;
    }

    /// The owner's way past the access and the validator.
    void store(const Value& value) { value_ = value; }

private:
    Validator validator_;
    Value value_;
};

}  // namespace rivo
