/*
 * Tests the text path from bytes to quads: UTF-8 is decoded to code points, rich-text tags are
 * turned into a colour index per character, and strings are laid out as glyph quads that point
 * into a shared atlas. The layout tests share a fixture that gives each test a fresh 512-pixel
 * atlas, a renderer built on it and an output list. They check bounds and counts with some slack
 * instead of exact positions, since the metrics depend on the fonts installed.
 */
#include "render/GlUtil.h"
#include "render/Text.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace chiefdom;
using namespace chiefdom::gfx;

namespace {

TEST(TextDecode, Utf8BecomesCodePointsAndBadBytesBecomeReplacements) {
    EXPECT_EQ(DecodeUtf8("Ab"), U"Ab");
    EXPECT_EQ(DecodeUtf8("\xEA\xB3\xA8\xEB\x93\x9C"), U"\uACE8\uB4DC"); // 골드
    EXPECT_EQ(DecodeUtf8("\xF0\x9F\x92\xB0"), U"\U0001F4B0");
    // The literal is split because b is a hex digit: written together, the escape would swallow
    // it.
    EXPECT_EQ(DecodeUtf8("a\xFF" "b"), U"a\uFFFD" "b");
    // EA opens a three-byte sequence but only B3 follows, and each of the two bytes yields its own
    // replacement.
    EXPECT_EQ(DecodeUtf8("\xEA\xB3"), U"\uFFFD\uFFFD");                 // cut short
    EXPECT_EQ(DecodeUtf8("\xC3" "A"), U"\uFFFD" "A");                   // not a continuation
}

TEST(TextRich, ColourSpansAreKeptAndOtherTagsDropped) {
    std::u32string out;
    std::vector<int> idx;
    std::vector<Color> palette;
    ParseRichText(U"a<color=#FF0000>b<color=blue>c</color>d</color><b>e</b><size=20>f</size>", out, idx, palette);
    EXPECT_EQ(out, U"abcdef");
    ASSERT_EQ(palette.size(), 2u);
    EXPECT_EQ(palette[0], (Color{1, 0, 0, 1}));
    // -1 means no colour span. The d goes back to 0 once the inner span closes, so spans nest like
    // a stack.
    EXPECT_EQ(idx, (std::vector<int>{-1, 0, 1, 0, -1, -1}));

    // What is not a known tag stays text.
    ParseRichText(U"1 < 2 <wave> <color=nope>x", out, idx, palette);
    EXPECT_EQ(out, U"1 < 2 <wave> <color=nope>x");
    // The vectors still held the first parse's results, so this also shows that a call discards
    // the old palette.
    EXPECT_TRUE(palette.empty());
}

class TextLayout : public testing::Test {
protected:
    static void SetUpTestSuite() { TTF_Init(); }
    static void TearDownTestSuite() { TTF_Quit(); }
    void SetUp() override {
        if (!text.Open()) GTEST_SKIP() << "no fonts installed";
    }
    struct Box {
        // Starts inside out so that the first quad sets all four edges; with no quads it stays
        // that way.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    };
    static Box Bounds(const std::vector<GlyphQuad>& q) {
        Box b;
        for (const auto& g : q) {
            b.x0 = std::min(b.x0, g.x0);
            b.y0 = std::min(b.y0, g.y0);
            b.x1 = std::max(b.x1, g.x1);
            b.y1 = std::max(b.y1, g.y1);
        }
        return b;
    }
    // Must stay declared above the renderer, which is constructed from it.
    Atlas atlas{512};
    TextRenderer text{atlas};
    std::vector<GlyphQuad> quads;
};

TEST_F(TextLayout, AlignmentPlacesTheBlockInTheRect) {
    struct Case {
        HAlign h;
        VAlign v;
    };
    for (Case c : {Case{HAlign::Left, VAlign::Top}, Case{HAlign::Center, VAlign::Middle}, Case{HAlign::Right, VAlign::Bottom}}) {
        TextStyle s;
        s.size = 20;
        s.hAlign = c.h;
        s.vAlign = c.v;
        quads.clear();
        // The rect spans x 100 to 400 and y 100 to 300, with y growing upwards: Top is checked
        // near 300, Bottom near 100.
        text.Layout("Gold", s, 100, 100, 300, 200, quads);
        ASSERT_EQ(quads.size(), 4u);
        Box b = Bounds(quads);
        EXPECT_GE(b.x0, 100.0f);
        EXPECT_LE(b.x1, 400.0f);
        EXPECT_GE(b.y0, 95.0f);
        EXPECT_LE(b.y1, 300.0f);
        if (c.h == HAlign::Left) {
            EXPECT_LT(b.x0, 105.0f);
        }
        if (c.h == HAlign::Right) {
            EXPECT_GT(b.x1, 395.0f);
        }
        if (c.h == HAlign::Center) {
            EXPECT_NEAR((b.x0 + b.x1) / 2, 250.0f, 3.0f);
        }
        if (c.v == VAlign::Top) {
            EXPECT_GT(b.y1, 290.0f);
        }
        if (c.v == VAlign::Bottom) {
            EXPECT_LT(b.y0, 110.0f);
        }
    }
}

TEST_F(TextLayout, LongTextWrapsAtSpacesAndTruncatesBelowTheRect) {
    TextStyle s;
    s.size = 20;
    s.hAlign = HAlign::Left;
    s.vAlign = VAlign::Top;
    text.Layout("one two three four five six", s, 0, 0, 90, 1000, quads);
    Box b = Bounds(quads);
    EXPECT_LE(b.x1, 90.5f);
    // Top-aligned at 1000, so a quad below 940 lies more than three font sizes down.
    EXPECT_LT(b.y0, 1000.0f - 3 * 20.0f); // several lines
    size_t all = quads.size();

    quads.clear();
    s.truncate = true;
    text.Layout("one two three four five six", s, 0, 970, 90, 30, quads); // room for one line
    EXPECT_LT(quads.size(), all);
    EXPECT_GE(Bounds(quads).y0, 960.0f);

    quads.clear();
    s.wrap = false;
    text.Layout("one two three four five six", s, 0, 0, 90, 1000, quads);
    EXPECT_GT(Bounds(quads).x1, 200.0f); // one long line
}

TEST_F(TextLayout, BestFitShrinksUntilTheTextFits) {
    TextStyle s;
    s.size = 60;
    s.bestFit = true;
    s.minSize = 8;
    s.maxSize = 60;
    s.wrap = false;
    text.Layout("A rather long label", s, 0, 0, 120, 60, quads);
    Box b = Bounds(quads);
    EXPECT_LE(b.x1 - b.x0, 121.0f);
    // Without this lower bound, dropping straight to minSize could pass.
    EXPECT_GT(b.x1 - b.x0, 80.0f); // not shrunk more than needed
}

TEST_F(TextLayout, KoreanGlyphsComeFromTheFallbackFontAndGlyphsAreCached) {
    TextStyle s;
    s.size = 24;
    text.Layout("\xEA\xB3\xA8\xEB\x93\x9C Gold", s, 0, 0, 400, 50, quads); // "골드 Gold"
    // Two Korean glyphs and four Latin ones; the space yields no quad.
    EXPECT_EQ(quads.size(), 6u);
    const size_t glyphs = text.cachedGlyphs();
    const unsigned gen = atlas.generation();
    quads.clear();
    text.Layout("Gold \xEA\xB3\xA8\xEB\x93\x9C", s, 0, 0, 400, 50, quads);
    EXPECT_EQ(quads.size(), 6u);
    EXPECT_EQ(text.cachedGlyphs(), glyphs);
    // An unchanged generation rules out a wipe and refill that happened to end at the same count.
    EXPECT_EQ(atlas.generation(), gen);
}

TEST_F(TextLayout, AFullAtlasIsWipedAndGlyphsAreDrawnAgain) {
    TextStyle s;
    s.size = 128;
    const unsigned gen = atlas.generation();
    // Far more large glyphs than a 512 x 512 atlas holds.
    std::string many;
    for (char c = 'A'; c <= 'Z'; ++c) many += c;
    for (char c = 'a'; c <= 'z'; ++c) many += c;
    text.Layout(many, s, 0, 0, 100000, 200, quads);
    EXPECT_GT(atlas.generation(), gen);
    // Laying out again after a wipe still gives every glyph a place.
    quads.clear();
    text.Layout("Zz", s, 0, 0, 1000, 200, quads);
    ASSERT_EQ(quads.size(), 2u);
    for (const auto& q : quads) {
        // The glyph's region holds ink in the atlas as it is now.
        int inked = 0;
        // u and v are fractions of the atlas side, so 512 here must match the size given to the
        // fixture's atlas.
        for (int y = static_cast<int>(q.v0 * 512); y < static_cast<int>(q.v1 * 512); ++y)
            for (int x = static_cast<int>(q.u0 * 512); x < static_cast<int>(q.u1 * 512); ++x) inked += atlas.pixel(x, y)[3] > 0;
        EXPECT_GT(inked, 50);
    }
}

} // namespace
