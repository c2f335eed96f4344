// The real client, on the shipped stage, under a virtual display: a short scripted walk and a
// screenshot that must show the world and the counters.
#include "render/Png.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace {

struct Region {
    int x0, y0, x1, y1;
};

size_t DistinctColours(const std::vector<std::uint8_t>& rgba, int w, Region r) {
    std::set<std::uint32_t> colours;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            // Quantise a little so that shading noise does not count as variety.
            colours.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
        }
    return colours.size();
}

TEST(ClientScreenshot, ShippedStageShowsTheWorldAndTheCounters) {
    const bool hasDisplay = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
    if (!hasDisplay && std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no display, no xvfb-run";

    auto dir = std::filesystem::temp_directory_path() / ("chiefdom-shot-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
    { std::ofstream(dir / "walk.txt") << "wait 2\nstick 0 1 1\nrelease\nwait 0.5\n"; }
    const auto png = dir / "shot.png";
    std::string cmd = std::string(hasDisplay ? "" : "xvfb-run -a -s '-screen 0 1280x1024x24' ") +
                      "env LIBGL_ALWAYS_SOFTWARE=1 '" + CHIEFDOM_BIN_DIR + "/chiefdom' --data-dir '" +
                      (dir / "data").string() + "' --script '" + (dir / "walk.txt").string() + "' --screenshot '" +
                      png.string() + "' --log '" + (dir / "game.log").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(chiefdom::ReadPng(png.string(), w, h, rgba));
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 960);
    EXPECT_GE(DistinctColours(rgba, w, {0, 0, w, h}), 40u) << "a blank or flat picture";
    EXPECT_GE(DistinctColours(rgba, w, {0, h / 4, w, h * 3 / 4}), 15u) << "the world is missing";
    // The gold counter sits top-left and the teeth counter top-right.
    EXPECT_GE(DistinctColours(rgba, w, {0, 0, w / 3, h / 10}), 4u) << "gold counter region is empty";
    EXPECT_GE(DistinctColours(rgba, w, {w * 2 / 3, 0, w, h / 10}), 4u) << "teeth counter region is empty";
    std::filesystem::remove_all(dir);
}

} // namespace
