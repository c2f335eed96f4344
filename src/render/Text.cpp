/*
 * Turns UTF-8 strings into positioned, textured quads. Text is decoded to code points, optionally
 * stripped of colour tags, broken into lines and then placed glyph by glyph. Fonts are opened at a
 * fixed set of pixel sizes, and glyphs are rasterised into the shared atlas on first use, then
 * scaled to the requested size. Open has to succeed before anything is measured or drawn. Measure
 * and Layout share scratch buffers, so neither may run inside the other, and cached glyphs depend
 * on the atlas generation, which changes when the atlas is wiped.
 */
#include "render/Text.h"

#include "engine/platform/Log.h"
#include "render/Icons.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace chiefdom::gfx {
namespace {

// Pixel sizes at which fonts are opened. BucketFor takes the first one that is large enough, so
// the list must stay in ascending order.
constexpr std::array<int, 22> kBuckets{8, 10, 12, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 44, 48, 56, 64, 72, 80, 96, 112, 128};

// Packs two values into one map key. The second must fit in 32 bits or it would spill into the
// first.
std::uint64_t Key(std::uint64_t a, std::uint64_t b) { return (a << 32) | b; }

// Includes the full-width space of CJK text, so lines can break there too.
bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

} // namespace

// Bad input does not stop the decoding: each byte that cannot start a complete sequence becomes
// U+FFFD and decoding resumes at the next byte. A text ending in the two bytes E2 82 of a
// three-byte character therefore gives two replacement characters.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes announced by the lead byte, or -1 when the byte
        // cannot start a character.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // For n above 0 this catches a sequence cut off by the end of the text, before the loop
        // below reads past it. The extra 1 keeps the test from rejecting plain ASCII.
        if (n < 0 || i + static_cast<size_t>(n) >= s.size() + (n == 0 ? 1u : 0u)) {
            out += char32_t{0xFFFD};
            ++i;
            continue;
        }
        char32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k <= n; ++k) {
            auto d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((d & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: C3 A9 gives 3 * 64 + 41 = 233, which is
            // U+00E9.
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!ok) {
            out += char32_t{0xFFFD};
            ++i;
            continue;
        }
        out += cp;
        i += static_cast<size_t>(n) + 1;
    }
    return out;
}

// Splits tagged text into visible characters and a parallel list of palette indices, where -1
// means the style's own colour. colorIndex has one entry for each character of out, and Layout
// relies on that. The input must be a different string from out, which is cleared first.
void ParseRichText(const std::u32string& in, std::u32string& out, std::vector<int>& colorIndex,
                   std::vector<Color>& palette) {
    out.clear();
    colorIndex.clear();
    palette.clear();
    std::vector<int> stack;
    // Characters outside ASCII become '?', so they cannot match a tag name.
    auto ascii = [](const std::u32string& s) {
        std::string a;
        for (char32_t c : s) a += c < 128 ? static_cast<char>(c) : '?';
        return a;
    };
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == U'<') {
            // A '<' with no '>' after it is ordinary text.
            size_t close = in.find(U'>', i);
            if (close != std::u32string::npos) {
                std::string tag = ascii(in.substr(i + 1, close - i - 1));
                bool handled = true;
                if (tag.rfind("color=", 0) == 0) {
                    std::string value = tag.substr(6);
                    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) value = value.substr(1, value.size() - 2);
                    Color c;
                    if (ParseColorName(value, c)) {
                        // The palette just grows and closing a tag pops the stack alone, so
                        // indices already given to characters stay valid. Nested colours return to
                        // the outer one on close.
                        palette.push_back(c);
                        stack.push_back(static_cast<int>(palette.size()) - 1);
                    } else {
                        handled = false;
                    }
                } else if (tag == "/color") {
                    // A closing tag with nothing open is swallowed without effect.
                    if (!stack.empty()) stack.pop_back();
                } else if (tag == "b" || tag == "/b" || tag == "i" || tag == "/i" || tag == "/size" ||
                           tag.rfind("size=", 0) == 0) {
                } else {
                    // Unknown tags and unreadable colours stay in the text as written, while the
                    // bold, italic and size tags are removed without changing the look.
                    handled = false;
                }
                if (handled) {
                    i = close;
                    continue;
                }
            }
        }
        out += in[i];
        colorIndex.push_back(stack.empty() ? -1 : stack.back());
    }
}

TextRenderer::TextRenderer(Atlas& atlas) : atlas_(atlas) {}

// Fonts must be closed while SDL_ttf is still initialised, so the renderer has to be destroyed
// before the library shuts down.
TextRenderer::~TextRenderer() {
    for (auto& [k, f] : open_)
        if (f.font) TTF_CloseFont(f.font);
}

// Builds the list of faces in order of preference: the first existing Latin file, then the first
// existing CJK file. FaceFor searches in this order, so Latin letters come from the first face and
// the second fills in what it lacks.
bool TextRenderer::Open() {
    namespace fs = std::filesystem;
    std::vector<FaceFile> latin{{"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 0},
                                {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0}};
    // The Korean face of the collection (index 1) also carries the other CJK scripts.
    std::vector<FaceFile> cjk{{"/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 1},
                              {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 1},
                              {"/usr/share/fonts/opentype/noto/NotoSansCJK-Medium.ttc", 1}};
    // Placed in front so that it wins over the built-in paths. If the file does not exist, the
    // search simply moves on to them.
    if (const char* own = std::getenv("CHIEFDOM_FONT")) latin.insert(latin.begin(), FaceFile{own, 0});
    faces_.clear();
    for (auto* list : {&latin, &cjk}) {
        for (const auto& f : *list) {
            // With an error code, a path that cannot be examined counts as absent instead of
            // throwing.
            std::error_code ec;
            if (fs::exists(f.path, ec)) {
                faces_.push_back(f);
                break;
            }
        }
    }
    if (faces_.empty()) {
        LogError("Text: no font found (DejaVu Sans Bold or Noto Sans CJK); labels are not drawn");
        return false;
    }
    if (faces_.size() < 2) LogWarning(fmt::format("Text: no CJK font; Korean glyphs are missing (using {})", faces_[0].path));
    // Opening the first face tells whether the file is usable at all.
    int idx = 0;
    if (!FaceFor(static_cast<int>(kBuckets.size()) / 2, U'A', idx)) {
        faces_.clear();
        return false;
    }
    return true;
}

// Picks the smallest bucket of at least 98% of the size, so glyphs are mostly scaled down, which
// looks better than enlarging. Size 25 needs 24.5 and gets 28, while 24.4 needs about 23.9 and
// gets 24. Sizes past the largest bucket use 128 and are scaled up.
int TextRenderer::BucketFor(float size) const {
    for (size_t i = 0; i < kBuckets.size(); ++i)
        if (static_cast<float>(kBuckets[i]) >= size * 0.98f) return static_cast<int>(i);
    return static_cast<int>(kBuckets.size()) - 1;
}

// Returns the first opened face that has the character. The last face is accepted without asking,
// so a character found nowhere shows that font's placeholder. The result is null when the last
// face did not open and no earlier one has the character.
TextRenderer::Face* TextRenderer::FaceFor(int bucket, char32_t ch, int& faceIndex) {
    for (size_t fi = 0; fi < faces_.size(); ++fi) {
        std::uint64_t key = Key(fi, static_cast<std::uint64_t>(bucket));
        auto it = open_.find(key);
        if (it == open_.end()) {
            Face face;
            face.pixelSize = kBuckets[static_cast<size_t>(bucket)];
            face.font = TTF_OpenFontIndex(faces_[fi].path.c_str(), face.pixelSize, faces_[fi].index);
            if (!face.font) {
                LogError(fmt::format("Text: font '{}' not opened: {}", faces_[fi].path, TTF_GetError()));
            } else {
                TTF_SetFontHinting(face.font, TTF_HINTING_LIGHT);
                face.ascent = TTF_FontAscent(face.font);
                face.lineSkip = TTF_FontLineSkip(face.font);
            }
            // A failed open is stored too, with a null font, so the file is not tried and logged
            // again for every character.
            it = open_.emplace(key, face).first;
        }
        if (!it->second.font) continue;
        if (fi + 1 == faces_.size() || TTF_GlyphIsProvided32(it->second.font, ch)) {
            faceIndex = static_cast<int>(fi);
            return &it->second;
        }
    }
    return nullptr;
}

// Returns the cached glyph or rasterises it now. The pointer is into glyphs_, which a later call
// may clear, so use it before asking for another glyph.
const TextRenderer::Glyph* TextRenderer::GetGlyph(char32_t ch, int bucket) {
    std::uint64_t key = Key(ch, static_cast<std::uint64_t>(bucket));
    auto it = glyphs_.find(key);
    // Undrawn entries hold just an advance and survive an atlas wipe. Drawn ones are good only
    // while their generation matches, since a wipe makes their region meaningless.
    if (it != glyphs_.end() && (!it->second.drawn || it->second.generation == atlas_.generation())) return &it->second;
    int fi = 0;
    Face* face = FaceFor(bucket, ch, fi);
    if (!face) return nullptr;
    Glyph g;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    // Without metrics the pen still moves by half the font size, so neighbouring characters do not
    // overlap completely.
    if (TTF_GlyphMetrics32(face->font, ch, &minx, &maxx, &miny, &maxy, &advance) != 0) advance = face->pixelSize / 2;
    g.advance = static_cast<float>(advance);
    if (!IsSpace(ch) && ch != U'\n') {
        SDL_Surface* s = TTF_RenderGlyph32_Blended(face->font, ch, SDL_Color{255, 255, 255, 255});
        if (s) {
            // A fixed byte order puts alpha in the fourth byte of each pixel, which the scan and
            // the copy below depend on.
            SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(s);
            if (rgba) {
                // Crop to the inked pixels; the atlas stores white with the coverage as alpha.
                int x0 = rgba->w, y0 = rgba->h, x1 = -1, y1 = -1;
                auto* px = static_cast<const std::uint8_t*>(rgba->pixels);
                for (int y = 0; y < rgba->h; ++y)
                    for (int x = 0; x < rgba->w; ++x)
                        if (px[y * rgba->pitch + x * 4 + 3] > 0) {
                            x0 = std::min(x0, x);
                            x1 = std::max(x1, x);
                            y0 = std::min(y0, y);
                            y1 = std::max(y1, y);
                        }
                // A glyph without any ink leaves x1 at -1. It takes no atlas space and is kept for
                // its advance alone.
                if (x1 >= x0) {
                    int w = x1 - x0 + 1, h = y1 - y0 + 1;
                    std::vector<std::uint8_t> buf(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u, 255);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            buf[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4u + 3u] =
                                px[(y + y0) * rgba->pitch + (x + x0) * 4 + 3];
                    // Add may wipe the atlas to make room, so the generation is compared across
                    // the call and the new value is the one stored.
                    unsigned before = atlas_.generation();
                    if (atlas_.Add(w, h, buf.data(), g.region)) {
                        if (atlas_.generation() != before) glyphs_.clear(); // the wipe dropped every glyph
                        g.drawn = true;
                        g.generation = atlas_.generation();
                        // The bitmap begins at the pen, or left of it when the glyph reaches back.
                        // With minx 3 the ink starts at column 3 and the offset is 3; with minx -2
                        // and ink in column 0 it is -2.
                        g.offsetX = static_cast<float>(std::min(0, minx) + x0);
                        // Row 0 of the bitmap lies at the font's ascent, so with ascent 30 and
                        // first inked row 8 the top edge is 22 pixels above the baseline.
                        g.top = static_cast<float>(face->ascent - y0);
                    }
                }
                SDL_FreeSurface(rgba);
            }
        }
    }
    return &(glyphs_[key] = g);
}

// Measuring goes through GetGlyph, so it also rasterises characters not seen before. A character
// without a face has no width, and Layout likewise skips it without moving the pen.
float TextRenderer::Advance(char32_t ch, int bucket, float scale) {
    const Glyph* g = GetGlyph(ch, bucket);
    return g ? g->advance * scale : 0.0f;
}

// Fills lines with half-open index ranges into cps and their widths in final pixels. Breaking is
// greedy: at 10 pixels per character and a width of 50, "abc defg" overflows at 'e', goes back to
// the space and gives "abc" at 30 and "defg" at 40. At least one line comes out, even for empty
// input.
void TextRenderer::BreakLines(const std::u32string& cps, int bucket, float scale, float maxWidth, bool wrap,
                              std::vector<Line>& lines) {
    lines.clear();
    Line cur;
    float width = 0;
    size_t lastSpace = std::u32string::npos;
    float widthAtSpace = 0;
    for (size_t i = 0; i < cps.size(); ++i) {
        char32_t c = cps[i];
        if (c == U'\n') {
            cur.end = i;
            cur.width = width;
            lines.push_back(cur);
            // The newline itself belongs to neither line.
            cur = {i + 1, i + 1, 0};
            width = 0;
            lastSpace = std::u32string::npos;
            continue;
        }
        float adv = Advance(c, bucket, scale);
        // The half pixel absorbs rounding. Requiring i > cur.begin puts at least one character on
        // each wrapped line, however narrow the box, and a space may hang over the edge rather
        // than start a new line.
        if (wrap && width + adv > maxWidth + 0.5f && i > cur.begin && !IsSpace(c)) {
            if (lastSpace != std::u32string::npos && lastSpace > cur.begin) {
                cur.end = lastSpace;
                cur.width = widthAtSpace;
                lines.push_back(cur);
                // The space at the break is dropped, and the characters already read after it are
                // measured again as the start of the new line.
                cur = {lastSpace + 1, lastSpace + 1, 0};
                width = 0;
                for (size_t k = cur.begin; k < i; ++k) width += Advance(cps[k], bucket, scale);
            } else {
                // With no space to go back to, the line breaks right before this character. Long
                // words and scripts written without spaces wrap this way.
                cur.end = i;
                cur.width = width;
                lines.push_back(cur);
                cur = {i, i, 0};
                width = 0;
            }
            // The remembered space belongs to the finished line and must not serve as a break for
            // the new one.
            lastSpace = std::u32string::npos;
        }
        if (IsSpace(c)) {
            lastSpace = i;
            // Taken before the space is added, so a line broken here ends at its last word.
            widthAtSpace = width;
        }
        width += adv;
    }
    cur.end = cps.size();
    cur.width = width;
    // Trailing spaces do not count toward alignment.
    while (cur.end > cur.begin && IsSpace(cps[cur.end - 1])) {
        cur.width -= Advance(cps[cur.end - 1], bucket, scale);
        --cur.end;
    }
    lines.push_back(cur);
}

// Measures without wrapping, so just newlines make new lines. Tags are not parsed and count as
// visible text, and the line height has no extra spacing factor.
TextRenderer::Extent TextRenderer::Measure(std::string_view text, float size) {
    Extent e;
    if (!ready() || text.empty()) return e;
    scratch_ = DecodeUtf8(text);
    int bucket = BucketFor(size);
    float scale = size / static_cast<float>(kBuckets[static_cast<size_t>(bucket)]);
    BreakLines(scratch_, bucket, scale, 0.0f, false, lines_);
    int fi = 0;
    Face* face = FaceFor(bucket, U'A', fi);
    float lineH = face ? static_cast<float>(face->lineSkip) * scale : size * 1.2f;
    for (const Line& l : lines_) e.width = std::max(e.width, l.width);
    e.height = lineH * static_cast<float>(lines_.size());
    return e;
}

// Appends quads for the text inside the box x, y, w, h, where y points up and (x, y) is the lower
// left corner. Existing entries in out are kept. The returned extent covers the lines left after
// truncation.
TextRenderer::Extent TextRenderer::Layout(std::string_view text, const TextStyle& style, float x, float y, float w,
                                          float h, std::vector<GlyphQuad>& out) {
    Extent e;
    if (!ready() || text.empty() || style.size <= 0.0f) return e;
    if (style.rich && text.find('<') != std::string_view::npos) {
        decoded_ = DecodeUtf8(text);
        ParseRichText(decoded_, scratch_, colorIndex_, palette_);
    } else {
        scratch_ = DecodeUtf8(text);
        // An empty index list tells the glyph loop that there are no colour spans.
        colorIndex_.clear();
    }

    float size = style.size;
    // Tests one size and, as a side effect, leaves the lines and line height of that size in
    // lines_ and lineH.
    auto fits = [&](float s, float& lineH) {
        int bucket = BucketFor(s);
        float scale = s / static_cast<float>(kBuckets[static_cast<size_t>(bucket)]);
        BreakLines(scratch_, bucket, scale, w, style.wrap, lines_);
        int fi = 0;
        Face* face = FaceFor(bucket, U'A', fi);
        lineH = (face ? static_cast<float>(face->lineSkip) * scale : s * 1.2f) * style.lineSpacing;
        float maxW = 0;
        for (const Line& l : lines_) maxW = std::max(maxW, l.width);
        return lineH * static_cast<float>(lines_.size()) <= h + 0.5f && maxW <= w + 0.5f;
    };
    float lineH = 0;
    if (style.bestFit) {
        float hi = style.maxSize > 0 ? style.maxSize : style.size, lo = std::min(style.minSize, hi);
        if (!fits(hi, lineH)) {
            // Whole pixel sizes, largest that fits.
            int a = static_cast<int>(std::floor(lo)), b = static_cast<int>(std::floor(hi));
            // The midpoint is rounded up so that a = m makes progress. Between 10 and 20 it tries
            // 15; if that fits it tries 18, and if that does not, 16 and then 17. When nothing
            // fits, the lower bound is used although it was not tested.
            while (a < b) {
                int m = (a + b + 1) / 2;
                if (fits(static_cast<float>(m), lineH))
                    a = m;
                else
                    b = m - 1;
            }
            size = static_cast<float>(std::max(a, 1));
        } else {
            size = hi;
        }
    }
    // The search may have ended on a probe of another size, so the lines are broken once more for
    // the chosen one. Without best fit this is the first and only break.
    fits(size, lineH);
    if (style.truncate && lines_.size() > 1) {
        // At least one line is kept, even in a box lower than a single line.
        size_t maxLines = static_cast<size_t>(std::max(1.0f, std::floor((h + 0.5f) / std::max(lineH, 1.0f))));
        if (lines_.size() > maxLines) lines_.resize(maxLines);
    }
    int bucket = BucketFor(size);
    float scale = size / static_cast<float>(kBuckets[static_cast<size_t>(bucket)]);
    int fi = 0;
    Face* primary = FaceFor(bucket, U'A', fi);
    float ascent = primary ? static_cast<float>(primary->ascent) * scale : size * 0.8f;
    float lineSkip = primary ? static_cast<float>(primary->lineSkip) * scale : size * 1.2f;

    // Extra spacing applies between lines but not after the last: three lines with lineH 30 and
    // lineSkip 20 take 80 pixels.
    float total = lineH * static_cast<float>(lines_.size() - 1) + lineSkip;
    // top is the upper edge of the text block. Centred, a block of 40 in a box of 100 starts at y
    // + 70 and leaves 30 above and below.
    float top = style.vAlign == VAlign::Top      ? y + h
                : style.vAlign == VAlign::Bottom ? y + total
                                                 : y + (h + total) * 0.5f;
    // Whole pixels here and for the pen keep the glyph edges from being blurred by a fractional
    // start.
    top = std::round(top);
    for (const Line& l : lines_) e.width = std::max(e.width, l.width);
    e.height = total;

    std::array<std::pair<float, float>, 4> rim{{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};
    // The outline grows with the text, 2 pixels at size 44, and does not go below 1.
    const float rimPx = std::max(1.0f, size / 22.0f);
    for (size_t li = 0; li < lines_.size(); ++li) {
        const Line& l = lines_[li];
        float pen = style.hAlign == HAlign::Left    ? x
                    : style.hAlign == HAlign::Right ? x + w - l.width
                                                    : x + (w - l.width) * 0.5f;
        pen = std::round(pen);
        float baseline = top - static_cast<float>(li) * lineH - ascent;
        // The same index addresses scratch_ and colorIndex_, so both must come from the same
        // parse.
        for (size_t i = l.begin; i < l.end; ++i) {
            const Glyph* g = GetGlyph(scratch_[i], bucket);
            if (!g) continue;
            if (g->drawn) {
                GlyphQuad q;
                q.x0 = pen + g->offsetX * scale;
                q.x1 = q.x0 + static_cast<float>(g->region.w) * scale;
                q.y1 = baseline + g->top * scale;
                q.y0 = q.y1 - static_cast<float>(g->region.h) * scale;
                q.u0 = g->region.u0;
                q.v0 = g->region.v0;
                q.u1 = g->region.u1;
                q.v1 = g->region.v1;
                q.color = style.color;
                if (!colorIndex_.empty() && colorIndex_[i] >= 0) {
                    const Color& span = palette_[static_cast<size_t>(colorIndex_[i])];
                    // A span replaces the colour but its alpha is multiplied by the style's, so
                    // fading a label fades its coloured parts as well.
                    q.color = {span.r, span.g, span.b, span.a * style.color.a};
                }
                if (style.outline) {
                    // Four copies shifted along the diagonals form the outline. They are pushed
                    // before the glyph itself so that it ends up on top when quads are drawn in
                    // order.
                    for (auto [dx, dy] : rim) {
                        GlyphQuad r = q;
                        r.x0 += dx * rimPx;
                        r.x1 += dx * rimPx;
                        r.y0 += dy * rimPx;
                        r.y1 += dy * rimPx;
                        r.color = style.outlineColor;
                        r.color.a *= style.color.a;
                        out.push_back(r);
                    }
                }
                out.push_back(q);
            }
            pen += g->advance * scale;
        }
    }
    return e;
}

// Renders a short text as a size by size alpha mask, one byte per pixel from the top row down.
// Every failure returns a mask of zeros, so callers get a buffer of the expected length for any
// non-negative size.
std::vector<std::uint8_t> TextRenderer::IconGlyphCoverage(const std::string& glyph, int size) {
    std::vector<std::uint8_t> cov(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
    if (!ready() || glyph.empty()) return cov;
    std::u32string cps = DecodeUtf8(glyph);
    int bucket = BucketFor(static_cast<float>(size) * 0.55f);
    // One face for the whole glyph text: the first that has every character.
    int fi = 0;
    Face* face = nullptr;
    for (char32_t c : cps) {
        int f = 0;
        Face* cand = FaceFor(bucket, c, f);
        // Takes the face furthest down the list that a character needed, since the whole text is
        // drawn with one font.
        if (cand && (f > fi || !face)) {
            face = cand;
            fi = f;
        }
    }
    if (!face) return cov;
    SDL_Surface* s = TTF_RenderUTF8_Blended(face->font, glyph.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return cov;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!rgba) return cov;
    // Fit into 80% of the icon, centred on the inked box.
    auto* px = static_cast<const std::uint8_t*>(rgba->pixels);
    int x0 = rgba->w, y0 = rgba->h, x1 = -1, y1 = -1;
    for (int y = 0; y < rgba->h; ++y)
        for (int x = 0; x < rgba->w; ++x)
            if (px[y * rgba->pitch + x * 4 + 3] > 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 >= x0) {
        float iw = static_cast<float>(x1 - x0 + 1), ih = static_cast<float>(y1 - y0 + 1);
        // Shrinks to at most 80% of the width and 62% of the height but does not enlarge. For size
        // 64 and ink of 80 by 40 the factors are 0.64 and 0.992, so k is 0.64 and ox is 6.4.
        float k = std::min(1.0f, std::min(static_cast<float>(size) * 0.8f / iw, static_cast<float>(size) * 0.62f / ih));
        float ox = (static_cast<float>(size) - iw * k) * 0.5f, oy = (static_cast<float>(size) - ih * k) * 0.5f;
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i) {
                // Works backwards from each icon pixel centre to the source pixel beneath it,
                // which leaves no holes. In that example column 32 reads source column x0 + 40.
                float sx = (static_cast<float>(i) + 0.5f - ox) / k + static_cast<float>(x0);
                float sy = (static_cast<float>(j) + 0.5f - oy) / k + static_cast<float>(y0);
                int xi = static_cast<int>(std::floor(sx)), yi = static_cast<int>(std::floor(sy));
                // Pixels outside the inked box keep their zero coverage, which forms the margin.
                if (xi < x0 || yi < y0 || xi > x1 || yi > y1) continue;
                cov[static_cast<size_t>(j) * static_cast<size_t>(size) + static_cast<size_t>(i)] =
                    px[yi * rgba->pitch + xi * 4 + 3];
            }
    }
    SDL_FreeSurface(rgba);
    return cov;
}

} // namespace chiefdom::gfx
