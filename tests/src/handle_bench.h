/*
 * Joins a handle to a simulated adapter of the matching kind, so that tests can drive the one and
 * inspect the other. A test adjusts the simulated hardware first, then selects the interface, then
 * reads the wire log.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "src/BISS/legacy_biss_handle.h"
#include "tests/support/bench.h"

namespace legacy {

/// A handle and the adapter that belongs to an interface type.
class HandleBench : public support::Bench {
public:
    explicit HandleBench(InterfaceType type) : Bench(support::adapterOf(numberOf(type))), type_(type) {}

    Result select(const std::string& name = "") { return handle.SetInterface(type_, name); }

    /// Selects the interface, which must succeed, and starts the wire log.
    void open() {
        EXPECT_EQ(select(), Result::Ok);
        // Recording starts after the selection, so the log of a test holds none of the selection's
        // own traffic.
        record();
    }

    void openAs(std::uint8_t version, std::uint8_t revision) {
        // The identity has to be set before open(), since the handle reads it while selecting.
        master().version = version;
        master().revision = revision;
        open();
    }

    std::uint32_t comParam(ComParam id) const {
        // The odd start value exposes a getter that reports Ok without writing.
        std::uint32_t value = 0xDEAD;
        EXPECT_EQ(handle.GetComParam(id, value), Result::Ok);
        return value;
    }

    std::string infoText(InfoText index) const {
        std::array<char, 300> text{};
        EXPECT_EQ(handle.GetInterfaceInfo(index, text.data()), Result::Ok);
        return text.data();
    }

    InterfaceType selected() const {
        // Starts from a value other than none, so that none must come from the handle.
        auto type = InterfaceType::card;
        handle.GetInterface(type);
        return type;
    }

    LegacyBissHandle handle;

private:
    InterfaceType type_;
};

}  // namespace legacy
