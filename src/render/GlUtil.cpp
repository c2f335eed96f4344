/*
 * Compiles shader pairs into programs and keeps an RGBA picture atlas in memory that is mirrored
 * into one texture. Add finds room through Place, copies the picture into pixels_ and widens a
 * band of dirty rows; Bind later uploads just that band. Regions handed out earlier stop matching
 * their pictures once generation() changes, so a caller that keeps regions has to compare it.
 */
#include "render/GlUtil.h"

#include "engine/platform/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace chiefdom::gfx {
namespace {

GLuint Compile(std::string_view name, GLenum type, const char* source) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        LogError(fmt::format("Shader '{}' ({}) does not compile: {}", name,
                             type == GL_VERTEX_SHADER ? "vertex" : "fragment", log));
        glDeleteShader(s);
        return 0;
    }
    return s;
}

constexpr int kPad = 1;

} // namespace

GLuint CompileProgram(std::string_view name, const char* vertexSource, const char* fragmentSource) {
    GLuint vs = Compile(name, GL_VERTEX_SHADER, vertexSource);
    GLuint fs = Compile(name, GL_FRAGMENT_SHADER, fragmentSource);
    if (!vs || !fs) {
        // Both stages are compiled before this test, so one run logs the errors of both; the stage
        // that did compile still has to be freed.
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // GL only marks an attached shader for deletion and frees it along with the program, so this
    // can come before the link status is read.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        LogError(fmt::format("Shader '{}' does not link: {}", name, log));
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

Atlas::Atlas(int size) : size_(size), pixels_(static_cast<size_t>(size) * static_cast<size_t>(size) * 4u, 0) {
    Clear();
}

Atlas::~Atlas() {
    if (texture_) glDeleteTextures(1, &texture_);
}

void Atlas::Clear() {
    std::fill(pixels_.begin(), pixels_.end(), 0);
    // The shelves must be reset before the Add below: on an empty atlas Place succeeds, so Add
    // does not call Clear again.
    shelfX_ = shelfY_ = shelfH_ = 0;
    ++generation_;
    // The white block comes first so plain quads sample pure white even with linear filtering.
    std::vector<std::uint8_t> white(8 * 8 * 4, 255);
    Region r;
    Add(8, 8, white.data(), r);
    // The block's pixels start at 1 because of the padding, so the centre is 1 + 4 = 5 texels in,
    // or 5 / 2048 at the default size.
    whiteU_ = (static_cast<float>(r.x) + 4.0f) / static_cast<float>(size_);
    whiteV_ = (static_cast<float>(r.y) + 4.0f) / static_cast<float>(size_);
    // Every row was wiped, so this replaces the narrow band that Add has just recorded.
    dirtyMinY_ = 0;
    dirtyMaxY_ = size_;
}

bool Atlas::Place(int w, int h, int& x, int& y) {
    // A picture too wide for the rest of the shelf opens a new one below, as deep as the tallest
    // picture on the old shelf. This happens even if the height test then fails; Add answers that
    // with Clear.
    if (shelfX_ + w > size_) {
        shelfY_ += shelfH_;
        shelfX_ = 0;
        shelfH_ = 0;
    }
    if (shelfY_ + h > size_) return false;
    x = shelfX_;
    y = shelfY_;
    shelfX_ += w;
    shelfH_ = std::max(shelfH_, h);
    return true;
}

bool Atlas::Add(int w, int h, const std::uint8_t* rgba, Region& out) {
    // A 32x32 picture takes 34x34, which keeps two blank texels between neighbours so that linear
    // filtering does not mix them.
    const int pw = w + 2 * kPad, ph = h + 2 * kPad;
    if (w <= 0 || h <= 0 || pw > size_ || ph > size_) return false;
    int x = 0, y = 0;
    if (!Place(pw, ph, x, y)) {
        Log(fmt::format("Texture atlas full ({}x{}): cleared, its pictures are drawn again", size_, size_));
        Clear();
        if (!Place(pw, ph, x, y)) return false;
    }
    x += kPad;
    y += kPad;
    for (int j = 0; j < h; ++j)
        std::memcpy(&pixels_[(static_cast<size_t>(y + j) * static_cast<size_t>(size_) + static_cast<size_t>(x)) * 4u],
                    rgba + static_cast<size_t>(j) * static_cast<size_t>(w) * 4u, static_cast<size_t>(w) * 4u);
    dirtyMinY_ = std::min(dirtyMinY_, y - kPad);
    dirtyMaxY_ = std::max(dirtyMaxY_, y + h + kPad);
    const float s = static_cast<float>(size_);
    out = {x, y, w, h, static_cast<float>(x) / s, static_cast<float>(y) / s, static_cast<float>(x + w) / s,
           static_cast<float>(y + h) / s};
    return true;
}

void DefineRgbaTexture(GLuint texture, int width, int height) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mipmaps, and only level 0 exists here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void Atlas::Bind() {
    glActiveTexture(GL_TEXTURE0);
    if (!texture_) {
        glGenTextures(1, &texture_);
        DefineRgbaTexture(texture_, size_, size_);
        // A new texture has undefined contents, so all rows are sent whatever the band says.
        dirtyMinY_ = 0;
        dirtyMaxY_ = size_;
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (dirtyMaxY_ > dirtyMinY_) {
        int y0 = std::max(0, dirtyMinY_), y1 = std::min(size_, dirtyMaxY_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, size_, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE,
                        &pixels_[static_cast<size_t>(y0) * static_cast<size_t>(size_) * 4u]);
        // An empty band has its minimum at size_ and its maximum at 0, so the next Add's min and
        // max yield exactly its own rows.
        dirtyMinY_ = size_;
        dirtyMaxY_ = 0;
    }
}

} // namespace chiefdom::gfx
