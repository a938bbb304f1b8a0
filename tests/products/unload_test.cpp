/*
 * Loads the library at run time for each kind of adapter and lets it unload while a handle is
 * still open.
 */
#include "platform/shared_library.h"
#include "tests/support/tpz_host.h"

namespace {

// Needs a local variable `library`; the header's declaration supplies the type.
#define EXPORTED(name) library.function<decltype(&name)>(#name)

TEST(Unloading, ReleasesTheAdapterOfAHandleThatIsStillOpen) {
    for (const auto kind : support::tpzAdapters) {
        const support::Bench bench{kind, sim::TpzFormat{}};
        // Declared after the bench, so it is unloaded before the simulated hardware goes.
        const auto library = platform::SharedLibrary::load(TPZ_LIBRARY);
        ASSERT_TRUE(library);

        int handle = 0;
        ASSERT_EQ(EXPORTED(TPZ_Open)(&handle), TPZ_OK);
        // Each round gets handle 1 again, as from a freshly loaded library.
        EXPECT_EQ(handle, 1);
        ASSERT_EQ(EXPORTED(TPZ_SetInterface)(handle, support::interfaceOf(kind), ""), TPZ_OK);
        EXPECT_EQ(EXPORTED(TPZ_ReadParams)(handle), TPZ_OK);
        EXPECT_FALSE(bench.world().leftOpen().empty());
    }
}

}  // namespace
