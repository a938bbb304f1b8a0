// On Linux the library allocates through the program's operator new, so a test can take its memory away.

#include <stdexcept>
#include <string>

#include "tests/connection/connection.h"
#include "tests/support/heap_meter.h"

namespace {

using rivo::BISS_Dll::onHandle;

/// Fails a call with `failure`, and leaves no memory for recording it.
template <typename Failure>
Result failWithoutMemory(int handle, Failure failure) {
    support::HeapMeter heap;
    return onHandle(handle, [&](auto&) {
        heap.largestAllocation = 0;
        throw std::move(failure);
    });
}

TEST(NoMemory, AFailureThatCannotBeRecordedIsStillNoSuccess) {
    const Connection biss;
    EXPECT_EQ(failWithoutMemory(biss, rivo::Timeout{"the slave did not answer in time"}),
              Result::outOfMemory);
    EXPECT_EQ(failWithoutMemory(biss, std::runtime_error{"a failure from outside the family"}),
              Result::outOfMemory);

    // The connection goes on recording.
    EXPECT_FAILURE(onHandle(biss, [](auto&) { throw rivo::Timeout("late"); }), Result::timeout, "late");
    int code = 0;
    EXPECT_OK(BISS_GetLastError(biss, &code, nullptr, nullptr));
    EXPECT_EQ(code, static_cast<int>(Result::timeout));
}

}  // namespace
