// The main of every test program. Besides running the tests it tells ctest
// about skips: a run whose tests all passed but some skipped exits with
// SKIPPED_EXIT_CODE, which ctest shows as skipped rather than passed; under
// CI (the CI environment variable set, as CI services do) a skip is a
// failure, since there the X server and audio driver the skipped tests
// need must be present.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int SKIPPED_EXIT_CODE = 77;  // the code the test registration gives ctest

bool RunningUnderCi() {
    const char* ci = std::getenv("CI");
    return ci && *ci && std::strcmp(ci, "false") != 0 && std::strcmp(ci, "0") != 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (result != 0 || unit.skipped_test_count() == 0) return result;
    if (RunningUnderCi()) {
        std::fprintf(stderr, "%d test(s) skipped under CI, where every test must run (see [  SKIPPED ] above)\n",
                     unit.skipped_test_count());
        return 1;
    }
    return SKIPPED_EXIT_CODE;
}
