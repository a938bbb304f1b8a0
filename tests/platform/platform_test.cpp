/*
 * Checks the platform helpers on the real system: loading libraries, finding the module's own
 * path, sleeping, and raising a thread's priority. The loading test relies on a sample library
 * that counts its calls in a static variable.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <future>

#include "platform/shared_library.h"
#include "platform/thread_priority.h"
#include "platform/timing.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

int countCall(const SharedLibrary& library) {
    return library.function<int (*)()>("countCall")();
}

TEST(SharedLibrary, LoadsTheFirstCandidateThatExistsAndUnloadsIt) {
    const std::array<std::string, 3> candidates{"", "no-such-library", SAMPLE_LIBRARY};
    // The second round counts from 1 again only if the library was really unloaded at the end of
    // the first.
    for (int round = 0; round < 2; ++round) {
        const auto library = SharedLibrary::loadFirst(candidates);
        ASSERT_TRUE(library);
        EXPECT_EQ(countCall(library), 1);
        EXPECT_EQ(countCall(library), 2);
        EXPECT_EQ(library.symbol("noSuchFunction"), nullptr);
    }
}

TEST(SharedLibrary, AFailedLoadFindsNoFunctionOfTheHost) {
    const auto library = SharedLibrary::load("no-such-library");
    EXPECT_FALSE(library);
    // With glibc, dlsym() on a null handle searches the whole process and would find malloc.
    EXPECT_EQ(library.symbol("malloc"), nullptr);
}

TEST(ModulePath, NamesTheFileThatHoldsTheCode) {
    const std::filesystem::path path = modulePath();
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path.stem(), "platform_test");
}

TEST(Timing, SleepsAtLeastAsLongAsAsked) {
    for (const auto duration : {-1us, 300us, 20'500us}) {
        const Deadline deadline{duration};
        const auto ticks = clockTicks();
        sleepFor(duration);
        EXPECT_TRUE(deadline.passed());
        // The division drops the fraction: 20'500us asks for 20 ticks, 300us and -1us for none.
        EXPECT_GE(clockTicks() - ticks, duration / 1ms);
    }
    EXPECT_FALSE(Deadline{1h}.passed());
}

TEST(ThreadPriority, ARaisedThreadRunsOn) {
    std::promise<int> input;
    int output = 0;
    // Blocks on the future, so the thread is still running when its priority is raised.
    std::thread thread{[&output, value = input.get_future()]() mutable { output = value.get(); }};
    raiseThreadPriority(thread);
    input.set_value(7);
    thread.join();
    EXPECT_EQ(output, 7);
}

}  // namespace
}  // namespace platform
