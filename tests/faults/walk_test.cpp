// Runs seeded walks and prints the shortest failing sequence of each walk that fails.
//
//     walk_test --walks=N --first=S    walks the seeds S to S + N - 1 (default: 20 from 0)

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <string_view>

#include "tests/faults/walk.h"

namespace {

std::uint64_t firstSeed = 0;
std::uint64_t walkCount = 20;

TEST(Walk, ReadsGiveWhatTheChipSendsOrFail) {
    const auto start = std::chrono::steady_clock::now();
    std::map<std::string, std::pair<int, int>> byKind;  // Failed and walked, by interface and behaviour.
    // Drawn and struck, by interface and fault.
    std::map<unsigned, std::map<walk::Fault, std::pair<int, int>>> strikes;
    int failed = 0;
    long reads = 0;
    long delivered = 0;
    for (std::uint64_t seed = firstSeed; seed < firstSeed + walkCount; ++seed) {
        const auto walk = walk::generate(seed);
        const std::string kind =
            "interface " + std::to_string(walk.interfaceType) + ", " + walk::behaviourName(walk.behaviour);
        ++byKind[kind].second;
        const auto outcome = walk::run(walk);
        for (const auto fault : outcome.faultsDrawn) ++strikes[walk.interfaceType][fault].first;
        for (const auto fault : outcome.faultsStruck) ++strikes[walk.interfaceType][fault].second;
        reads += outcome.reads;
        delivered += outcome.readsDelivered;
        if (!outcome.failed) continue;
        ++failed;
        ++byKind[kind].first;
        const auto shortest = walk::shrink(walk);
        ADD_FAILURE() << walk::describe(shortest, walk::run(shortest));
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::cout << "walked " << walkCount << " seeds from " << firstSeed << " in " << seconds.count()
              << " s: " << failed << " failed; " << delivered << " of " << reads << " reads gave values\n";
    for (const auto& [kind, counts] : byKind) {
        std::cout << "  " << kind << ": " << counts.first << " of " << counts.second << " failed\n";
    }
    // Every fault that the adapter, its driver or the line reports must meet some call: one that never
    // does shows the walk aiming at nothing. Register faults are counted where the chip meets them. Some
    // strike one draw in five, so only a batch with many draws of one can tell.
    constexpr int enoughDraws = 40;
    const auto reported = [](walk::Fault fault) {
        using enum walk::Fault;
        return fault == failTransfer || fault == unplug || fault == offLine || fault == flipBit ||
               fault == corruptCrc;
    };
    for (const auto& [interface, faults] : strikes) {
        std::cout << "  interface " << interface << ", struck of drawn:";
        for (const auto& [fault, counts] : faults) {
            std::cout << ' ' << walk::faultName(fault) << ' ' << counts.second << '/' << counts.first;
        }
        std::cout << '\n';
        for (const auto& [fault, counts] : faults) {
            if (!reported(fault)) continue;
            EXPECT_TRUE(counts.first < enoughDraws || counts.second > 0)
                << "interface " << interface << ": " << walk::faultName(fault) << " drawn " << counts.first
                << " times, never struck";
        }
    }
}

bool readNumber(std::string_view argument, std::string_view name, std::uint64_t& number) {
    if (!argument.starts_with(name)) return false;
    number = std::stoull(std::string{argument.substr(name.size())});
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!readNumber(argument, "--walks=", walkCount) && !readNumber(argument, "--first=", firstSeed)) {
            std::cerr << "unknown argument " << argument << "; give --walks=N and --first=S\n";
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
