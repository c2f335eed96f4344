#pragma once
// GL tests need a display. With one, a test runs here; without one it runs itself again in a child
// process under xvfb-run (with Mesa's software rasterizer), whose verdict is reported by the caller.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

enum class DisplayState { Here, RanElsewhere, Missing };

// With a display, the test runs here. Without one it runs again in a child process under
// xvfb-run; the child's verdict is reported by the caller.
DisplayState NeedDisplay(int& childStatus) {
    if (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) return DisplayState::Here;
    if (std::getenv("CHIEFDOM_RENDER_CHILD")) return DisplayState::Missing; // xvfb-run gave no display
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) return DisplayState::Missing;
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Test processes started side by side (ctest -j) would race for the same free display number;
    // a lock lets one server start at a time.
    const bool lock = std::system("command -v flock >/dev/null 2>&1") == 0;
    std::string cmd = std::string("CHIEFDOM_RENDER_CHILD=1 LIBGL_ALWAYS_SOFTWARE=1 ") +
                      (lock ? "flock /tmp/chiefdom-render-xvfb.lock " : "") +
                      "xvfb-run -a -s '-screen 0 1280x1024x24' '" + self + "' --gtest_filter='" +
                      std::string(info->test_suite_name()) + "." + info->name() + "'";
    childStatus = std::system(cmd.c_str());
    return DisplayState::RanElsewhere;
}

#define REQUIRE_DISPLAY()                                                                              \
    do {                                                                                               \
        int status_ = 0;                                                                               \
        switch (NeedDisplay(status_)) {                                                                \
        case DisplayState::Here: break;                                                                \
        case DisplayState::Missing: GTEST_SKIP() << "no display and no xvfb-run";                     \
        case DisplayState::RanElsewhere: ASSERT_EQ(status_, 0) << "the test failed under xvfb-run"; return; \
        }                                                                                              \
    } while (0)

} // namespace
