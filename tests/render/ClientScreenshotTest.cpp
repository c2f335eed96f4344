// The real client, on the shipped stage, under a virtual display: a short scripted walk and a
// screenshot that must show the world and the counters; an interstitial that covers the pause button.
#include "render/Input.h"
#include "render/Png.h"
#include "scenario/SaveFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// Half-open pixel rectangle: x1 and y1 are the first column and row outside it, so neighbouring
// regions share no pixel.
struct Region {
    int x0, y0, x1, y1;
};

// Measures variety rather than exact content, so a test can tell a drawn area from a flat one
// without a reference picture. Alpha is ignored. w must be the width of the whole picture, since
// it is the row stride, and the region must lie inside the picture.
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
    // A DISPLAY that is set but empty counts as no display.
    const bool hasDisplay = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
    if (!hasDisplay && std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no display, no xvfb-run";

    auto dir = std::filesystem::temp_directory_path() / ("chiefdom-shot-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
    { std::ofstream(dir / "walk.txt") << "wait 2\nstick 0 1 1\nrelease\nwait 0.5\n"; }
    const auto png = dir / "shot.png";
    // The -a option lets xvfb-run pick a free server number, and the single quotes keep paths with
    // spaces in one piece.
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
    // On a 540 x 960 picture this is rows 240 to 719, which leaves out the counters at the top.
    EXPECT_GE(DistinctColours(rgba, w, {0, h / 4, w, h * 3 / 4}), 15u) << "the world is missing";
    // The gold counter sits top-left and the teeth counter top-right.
    EXPECT_GE(DistinctColours(rgba, w, {0, 0, w / 3, h / 10}), 4u) << "gold counter region is empty";
    // At 540 x 960 this covers columns 360 to 539 and rows 0 to 95, the mirror image of the gold
    // counter's region.
    EXPECT_GE(DistinctColours(rgba, w, {w * 2 / 3, 0, w, h / 10}), 4u) << "teeth counter region is empty";
    std::filesystem::remove_all(dir);
}

// Pixels of a region (y from the top) that are nearly white: the pause button's label.
size_t WhitePixels(const std::vector<std::uint8_t>& rgba, int w, Region r) {
    size_t n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            // The comparison adds 0 or 1. All three channels must exceed 200, so a bright yellow
            // of 255, 255, 0 is not counted.
            n += p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
    return n;
}

// Shoots the same save with the same script twice, changing only the run length, and compares the
// white pixels where the pause button belongs.
TEST(ClientScreenshot, AnInterstitialCoversThePauseButton) {
    const bool hasDisplay = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
    if (!hasDisplay && std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no display, no xvfb-run";
    chiefdom::scenario::TempDir dir;
    // After the tutorial the interstitial countdown (30 s) runs from the start; the network always fills.
    const auto shoot = [&](const std::string& name, double seconds) {
        // Each shot has its own data directory, so nothing the first run saves can reach the
        // second.
        const auto data = dir.path() / name;
        std::filesystem::create_directories(data);
        chiefdom::scenario::PrepareSave(data.string(), chiefdom::scenario::AfterTutorial(0));
        { std::ofstream(data / "services.json") << R"({"simulatedAds": {"fillRate": 1, "loadLatencySeconds": 0.2}})"; }
        { std::ofstream(data / "script.txt") << "timescale 10\nwait 27\ntimescale 1\nwait 60\n"; }
        const auto png = dir.path() / (name + ".png");
        const std::string cmd = std::string(hasDisplay ? "" : "xvfb-run -a -s '-screen 0 540x960x24' ") +
                                "env SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 '" + CHIEFDOM_BIN_DIR +
                                "/chiefdom' --data-dir '" + data.string() + "' --script '" + (data / "script.txt").string() +
                                "' --seconds " + std::to_string(seconds) + " --screenshot '" + png.string() +
                                "' >/dev/null 2>&1";
        // The lambda returns a value, so the ASSERT macros, which return nothing, cannot be used
        // here; failures are recorded and the code goes on.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::vector<std::uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(chiefdom::ReadPng(png.string(), w, h, rgba));
        // Guards the pixel indexing below, because the region is computed for this size. The
        // returned 0 would satisfy the second check, but the recorded failure still fails the
        // test.
        if (w != 540 || h != 960) {
            ADD_FAILURE() << name << ": a " << w << "x" << h << " picture";
            return std::size_t{0};
        }
        const chiefdom::PauseLayout l = chiefdom::PauseLayout::For(w, h);
        // The layout counts y from the bottom and Region from the top, so the edges swap: a box
        // from y 860 to 920 becomes rows 40 to 100.
        const Region pause{static_cast<int>(l.pause.min.x), h - static_cast<int>(l.pause.max.y),
                           static_cast<int>(l.pause.max.x), h - static_cast<int>(l.pause.min.y)};
        return WhitePixels(rgba, w, pause);
    };
    // This shot is the control: it proves that the region and the white threshold do find the
    // label, without which the 0 below would mean nothing.
    EXPECT_GT(shoot("playing", 5.0), 20u) << "the pause button is not drawn during play";
    EXPECT_EQ(shoot("ad", 33.5), 0u) << "the pause button shows through the interstitial";
}

} // namespace
