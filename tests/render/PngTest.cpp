/*
 * Checks PNG writing and reading through real files: a round trip must return the same size and
 * bytes, and failures must return false, with the path in the log for a bad folder or a corrupt
 * file. Each test works in its own temporary directory, which the fixture creates and removes.
 */
#include "render/Png.h"

#include "engine/platform/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace chiefdom;

namespace {

class PngFiles : public testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("chiefdom_png_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(PngFiles, PixelsSurviveAWriteAndARead) {
    const int w = 5, h = 3;
    std::vector<std::uint8_t> px(w * h * 4);
    // Seven is odd, so the 60 bytes all differ even after wrapping at 256, and swapped rows or
    // channels would show.
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 7);
    std::string path = (dir / "a.png").string();
    ASSERT_TRUE(WritePng(path, w, h, px));
    int rw = 0, rh = 0;
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(ReadPng(path, rw, rh, back));
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(back, px);
}

TEST_F(PngFiles, FailuresAreLoggedWithThePath) {
    LogCapture log;
    std::vector<std::uint8_t> px(4 * 4 * 4, 0);
    std::string bad = (dir / "missing_folder" / "x.png").string();
    EXPECT_FALSE(WritePng(bad, 4, 4, px));
    EXPECT_TRUE(log.Contains(bad));
    // The buffer holds 64 bytes, and 8 x 8 pixels need 256.
    EXPECT_FALSE(WritePng((dir / "short.png").string(), 8, 8, px)); // too few bytes for 8x8
    EXPECT_FALSE(WritePng((dir / "empty.png").string(), 0, 4, px));

    std::string corrupt = (dir / "corrupt.png").string();
    // The temporary stream closes at the end of this statement, so the text is on file before
    // ReadPng opens it.
    std::ofstream(corrupt) << "not a png";
    int w = 0, h = 0;
    std::vector<std::uint8_t> out;
    // Drops the messages of the failed writes, so the next check sees only what the read logs.
    log.Clear();
    EXPECT_FALSE(ReadPng(corrupt, w, h, out));
    EXPECT_TRUE(log.Contains(corrupt));
}

} // namespace
