#pragma once
// Small OpenGL helpers: programs with readable compile errors, and the shared texture atlas.
#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace chiefdom::gfx {

// Compiles and links a vertex + fragment pair; 0 with a log line naming `name` on failure.
GLuint CompileProgram(std::string_view name, const char* vertexSource, const char* fragmentSource);
// Binds the texture and gives it an empty RGBA picture of that size, filtered linearly and clamped at its edges.
void DefineRgbaTexture(GLuint texture, int width, int height);

// One RGBA texture that many small pictures share (glyphs, icons, the white texel for plain quads),
// packed in shelves. When it is full it is wiped and everything is drawn again on demand, which the
// `generation` counter tells the caches. The pixels live in memory; the texture is made (and
// refreshed) on Bind, so layouts can be computed without a GL context.
class Atlas {
public:
    explicit Atlas(int size = 2048);
    ~Atlas();
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;

    struct Region {
        int x = 0, y = 0, w = 0, h = 0;
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0; // texture coordinates of the region's pixels
    };

    // Reserves a w x h area (plus padding) and copies `rgba` (rows top first) in. False when the
    // picture can never fit; when the atlas is merely full it is wiped first (generation changes).
    bool Add(int w, int h, const std::uint8_t* rgba, Region& out);
    // The white texel's texture coordinate (centre of a small white block).
    float whiteU() const { return whiteU_; }
    float whiteV() const { return whiteV_; }
    int size() const { return size_; }
    unsigned generation() const { return generation_; }

    // Creates the texture on first use, uploads what changed since the last call, binds it to unit 0.
    void Bind();
    GLuint texture() const { return texture_; }
    void Clear();
    // RGBA of one pixel (tests).
    const std::uint8_t* pixel(int x, int y) const { return &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(size_) + static_cast<size_t>(x)) * 4u]; }

private:
    bool Place(int w, int h, int& x, int& y);

    int size_;
    std::vector<std::uint8_t> pixels_;
    GLuint texture_ = 0;
    int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
    int dirtyMinY_ = 0, dirtyMaxY_ = 0;
    unsigned generation_ = 1;
    float whiteU_ = 0, whiteV_ = 0;
};

} // namespace chiefdom::gfx
