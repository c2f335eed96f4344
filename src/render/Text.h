#pragma once
// Text through SDL2_ttf: DejaVu Sans Bold for Latin, Noto Sans CJK (Korean face) for what DejaVu
// lacks. Glyphs are drawn once per size step into the shared atlas; layouts come out as quads in
// pixels with y up, so screen text and world-space labels share one path.
#include "engine/core/Color.h"
#include "render/GlUtil.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace chiefdom::gfx {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextStyle {
    float size = 32.0f; // pixels
    Color color = Color::White();
    HAlign hAlign = HAlign::Center;
    VAlign vAlign = VAlign::Middle;
    bool wrap = true;          // break lines at the rect's width
    float lineSpacing = 1.0f;  // times the font's line height
    bool bestFit = false;      // shrink (down to minSize) until the text fits the rect
    float minSize = 10.0f;
    float maxSize = 0.0f;      // best-fit ceiling; 0: `size`
    bool rich = false;         // <color=#RRGGBB|name>..</color> spans; <b> <i> <size=n> tags are dropped
    bool truncate = false;     // lines below the rect are not drawn (at least one line is)
    bool outline = false;      // a dark rim behind the glyphs
    Color outlineColor{0.1f, 0.07f, 0.05f, 0.85f};
};

struct GlyphQuad {
    float x0, y0, x1, y1; // pixels, y up
    float u0, v0, u1, v1; // v0 at the top edge (y1)
    Color color;
};

// UTF-8 to code points; malformed bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

// Strips rich-text tags: the visible code points, and for each the colour span it lies in
// (index into `palette`, -1 = the text's own colour). Unknown or unclosed tags stay as text.
void ParseRichText(const std::u32string& in, std::u32string& out, std::vector<int>& colorIndex,
                   std::vector<Color>& palette);

class TextRenderer {
public:
    explicit TextRenderer(Atlas& atlas);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // Opens the fonts (TTF_Init is the caller's); false, logged, when no font could be opened.
    bool Open();
    bool ready() const { return !faces_.empty(); }

    // Lays `text` out in the rect (x, y = bottom-left, pixels) and appends its glyph quads.
    // Returns the size of the laid-out block.
    struct Extent {
        float width = 0, height = 0;
    };
    Extent Layout(std::string_view text, const TextStyle& style, float x, float y, float w, float h,
                  std::vector<GlyphQuad>& out);
    // Width and height of the text on one line per explicit line break, unwrapped.
    Extent Measure(std::string_view text, float size);

    // The glyph text's coverage for an icon of `size` pixels (used by the icon rasterizer).
    std::vector<std::uint8_t> IconGlyphCoverage(const std::string& glyph, int size);

    // Glyphs drawn into the atlas so far (for tests of the cache).
    size_t cachedGlyphs() const { return glyphs_.size(); }

private:
    struct Face {
        TTF_Font* font = nullptr;
        int pixelSize = 0;
        int ascent = 0, lineSkip = 0;
    };
    struct Glyph {
        Atlas::Region region;
        float advance = 0;
        float offsetX = 0; // bitmap left relative to the pen
        float top = 0;     // bitmap top above the baseline
        bool drawn = false;
        unsigned generation = 0;
    };
    struct Line {
        size_t begin = 0, end = 0; // into the code points
        float width = 0;
    };

    int BucketFor(float size) const;
    Face* FaceFor(int bucket, char32_t ch, int& faceIndex);
    const Glyph* GetGlyph(char32_t ch, int bucket);
    float Advance(char32_t ch, int bucket, float scale);
    void BreakLines(const std::u32string& cps, int bucket, float scale, float maxWidth, bool wrap,
                    std::vector<Line>& lines);

    Atlas& atlas_;
    struct FaceFile {
        std::string path;
        long index = 0;
    };
    std::vector<FaceFile> faces_;
    // Open fonts by (face file, bucket).
    std::unordered_map<std::uint64_t, Face> open_;
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    std::vector<Line> lines_; // scratch, reused
    std::u32string scratch_, decoded_;
    std::vector<int> colorIndex_;
    std::vector<Color> palette_;
};

} // namespace chiefdom::gfx
