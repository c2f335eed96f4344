/*
 * Draws one frame from lists of mesh instances, shadow blobs and sprite quads into an offscreen
 * picture, which can then be copied to the window or read back. Init compiles the shaders and lays
 * out the vertex arrays, and must succeed before Draw does anything. Draw sizes the targets, then
 * goes from solid meshes and ground to shadows, transparent meshes, world sprites and interface.
 * Smoothing comes from multisampling or, without it, from an edge filter; in each case the
 * finished picture ends up in fbo_, where ReadPixels finds it.
 */
#include "render/Backend.h"

#include "engine/platform/Log.h"

#include <fmt/format.h>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstddef>

namespace chiefdom::gfx {
namespace {

// One light from the upper left behind the camera, a sky/ground ambient, and distance fog
// toward the sky colour; normals face the camera so planes read from both sides.
const char* kLightingGlsl = R"(
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uFogColor;
uniform vec2 uFog;
uniform vec3 uCameraPos;
vec3 Shade(vec3 albedo, vec3 n, vec3 world) {
    vec3 toCam = uCameraPos - world;
    if (dot(n, toCam) < 0.0) n = -n;
    float diff = max(dot(n, uLightDir), 0.0);
    vec3 amb = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    vec3 c = albedo * (amb + uLightColor * diff);
    float f = smoothstep(uFog.x, uFog.y, length(toCam));
    return mix(c, uFogColor, f);
}
)";

// Locations 2 to 5 carry the four columns of the instance's matrix, 6 its colour and 7 its
// emission, with the strength in alpha. A mirroring matrix turns the cofactor normal around, which
// does no harm because Shade flips normals toward the camera anyway.
const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iM0;
layout(location = 3) in vec4 iM1;
layout(location = 4) in vec4 iM2;
layout(location = 5) in vec4 iM3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iEmission;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vColor;
out vec3 vEmission;
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 w = m * vec4(aPos, 1.0);
    vWorld = w.xyz;
    // The cofactor matrix is the inverse transpose up to scale, which the normalisation removes.
    vec3 c0 = m[0].xyz, c1 = m[1].xyz, c2 = m[2].xyz;
    vNormal = mat3(cross(c1, c2), cross(c2, c0), cross(c0, c1)) * aNormal;
    vColor = iColor;
    vEmission = iEmission.rgb * iEmission.a;
    gl_Position = uViewProj * w;
}
)";

// Kept apart from the main part so that the lighting text can go between them: the version line
// has to come first, and Shade has to be declared before main calls it.
const char* kMeshFsHead = R"(#version 330 core
in vec3 vNormal;
in vec3 vWorld;
in vec4 vColor;
in vec3 vEmission;
out vec4 fragColor;
)";
// Emission is added after Shade, so neither the light nor the fog dims it. The normal is
// normalised here because the cofactor matrix scales it and interpolation shortens it.
const char* kMeshFsMain = R"(
void main() {
    vec3 c = Shade(vColor.rgb, normalize(vNormal), vWorld) + vEmission;
    fragColor = vec4(c, vColor.a);
}
)";

// The ground has no matrix: its two coordinates are world x and z, and uY gives the height.
const char* kGroundVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
uniform mat4 uViewProj;
uniform float uY;
out vec3 vWorld;
void main() {
    vWorld = vec3(aPos.x, uY, aPos.y);
    gl_Position = uViewProj * vec4(vWorld, 1.0);
}
)";
// Hash depends on the cell's coordinates alone, so the patches keep their place in the world from
// frame to frame.
const char* kGroundFsHead = R"(#version 330 core
in vec3 vWorld;
uniform vec3 uColor;
out vec4 fragColor;
float Hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
)";
// A cell is 6 world units wide: x = 15 gives 2.5, the middle of cell 2. The blended n stays within
// 0 and 1, so the colour is scaled by 0.92 to 1.08.
const char* kGroundFsMain = R"(
void main() {
    // Soft patches of lighter and darker growth, blended across cells so no grid shows.
    vec2 p = vWorld.xz / 6.0;
    vec2 i = floor(p), f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    float n = mix(mix(Hash(i), Hash(i + vec2(1, 0)), f.x), mix(Hash(i + vec2(0, 1)), Hash(i + vec2(1, 1)), f.x), f.y);
    vec3 albedo = uColor * (0.92 + 0.16 * n);
    fragColor = vec4(Shade(albedo, vec3(0.0, 1.0, 0.0), vWorld), 1.0);
}
)";

// A full-screen triangle; the filter reads the picture by pixel.
const char* kEdgeVs = R"(#version 330 core
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
// Edge smoothing over the finished picture: where the brightness changes sharply across a pixel, it is
// blended along the edge's direction (the fast approximate method of the console era). Flat areas, most of
// the screen, leave after five reads.
const char* kEdgeFs = R"(#version 330 core
uniform sampler2D uTex;    // the picture read texel by texel
uniform sampler2D uLinear; // the same picture, filtered
uniform vec2 uTexel;
out vec4 fragColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec2 uv = gl_FragCoord.xy * uTexel;
    vec3 m = texture(uTex, uv).rgb;
    float lNW = Luma(textureOffset(uTex, uv, ivec2(-1, -1)).rgb);
    float lNE = Luma(textureOffset(uTex, uv, ivec2(1, -1)).rgb);
    float lSW = Luma(textureOffset(uTex, uv, ivec2(-1, 1)).rgb);
    float lSE = Luma(textureOffset(uTex, uv, ivec2(1, 1)).rgb);
    float lM = Luma(m);
    float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
    if (lMax - lMin < max(0.04, lMax * 0.125)) {
        fragColor = vec4(m, 1.0);
        return;
    }
    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
    float reduce = max((lNW + lNE + lSW + lSE) * (0.25 / 8.0), 1.0 / 128.0);
    float rcpMin = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * rcpMin, vec2(-8.0), vec2(8.0)) * uTexel;
    vec3 a = 0.5 * (texture(uLinear, uv + dir * (1.0 / 3.0 - 0.5)).rgb + texture(uLinear, uv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(uLinear, uv - dir * 0.5).rgb + texture(uLinear, uv + dir * 0.5).rgb);
    float lB = Luma(b);
    fragColor = vec4((lB < lMin || lB > lMax) ? a : b, 1.0);
}
)";

// Spreads a corner of the -1..1 square around the blob's centre in x and z, scaled by the radius,
// so the blob lies flat whatever the slope below it.
const char* kShadowVs = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iBlob;   // centre xyz, radius
layout(location = 2) in float iAlpha;
uniform mat4 uViewProj;
out vec2 vLocal;
out float vAlpha;
void main() {
    vLocal = aCorner;
    vAlpha = iAlpha;
    vec3 p = iBlob.xyz + vec3(aCorner.x * iBlob.w, 0.0, aCorner.y * iBlob.w);
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";
// Full strength out to 0.55 of the radius, then a fade to nothing at 1. The square's corners,
// where r reaches about 1.41, are discarded.
const char* kShadowFs = R"(#version 330 core
in vec2 vLocal;
in float vAlpha;
out vec4 fragColor;
void main() {
    float r = length(vLocal);
    float a = (1.0 - smoothstep(0.55, 1.0, r)) * vAlpha;
    if (a <= 0.002) discard;
    fragColor = vec4(0.05, 0.07, 0.04, a);
}
)";

// Serves both sprite passes; only uMatrix differs, the camera's for world sprites and a pixel
// projection for the interface.
const char* kSpriteVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec4 aFill;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
out vec4 vFill;
void main() {
    vUv = aUv;
    vColor = aColor;
    vLocal = aLocal;
    vFill = aFill;
    gl_Position = uMatrix * vec4(aPos, 1.0);
}
)";
// vFill holds the start angle in x, the signed sweep in y and the radial flag in w. With start
// pi/2 and sweep -pi, a pixel at angle 0 gives rel = pi/2 and stays, while one at angle pi gives
// -pi/2, wrapped to 3pi/2, and is dropped: half the picture, clockwise from the top.
const char* kSpriteFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
in vec4 vFill;
uniform sampler2D uTex;
out vec4 fragColor;
const float TAU = 6.28318530718;
void main() {
    vec4 c = texture(uTex, vUv) * vColor;
    if (vFill.w > 0.5) {
        // Radial fill: keep what lies within the sweep from the start angle.
        vec2 d = vLocal - vec2(0.5);
        float rel = mod((atan(d.y, d.x) - vFill.x) * sign(vFill.y), TAU);
        if (rel > abs(vFill.y)) discard;
    }
    if (c.a <= 0.002) discard;
    fragColor = c;
}
)";

std::string Join(const char* a, const char* b, const char* c) { return std::string(a) + b + c; }

// The uniforms go to the program in use, so the caller must bind the one these locations belong to
// first. Light and ambient are constants; fog and camera come from the view.
void SetLighting(GLint lightDir, GLint lightColor, GLint sky, GLint ground, GLint fogColor, GLint fog, GLint cam,
                 const FrameView& v) {
    // Needs unit length, since the shader takes its dot product with the normal as the cosine.
    glm::vec3 l = glm::normalize(glm::vec3(-0.45f, 0.85f, -0.35f));
    glUniform3fv(lightDir, 1, glm::value_ptr(l));
    glUniform3f(lightColor, 0.62f, 0.6f, 0.55f);
    glUniform3f(sky, 0.58f, 0.6f, 0.66f);
    glUniform3f(ground, 0.38f, 0.36f, 0.32f);
    glUniform3f(fogColor, v.clearColor.r, v.clearColor.g, v.clearColor.b);
    glUniform2f(fog, v.fogStart, v.fogEnd);
    glUniform3fv(cam, 1, glm::value_ptr(v.cameraPosition));
}

} // namespace

// Appends four vertices in the order the shared index buffer expects: corners 0, 1, 2 and 0, 2, 3
// form the two triangles. DrawSprites counts quads by dividing by four, so a list must hold
// nothing but whole quads.
void PushQuad(std::vector<SpriteVertex>& out, const glm::vec3 corners[4], float u0, float v0, float u1, float v1,
              const Color& color, const QuadFill& fill) {
    // Rounds to the nearest step: 0.5 becomes 128. The clamp keeps a value such as 1.7 at 255,
    // where the conversion to a byte would otherwise be out of range.
    auto to8 = [](float x) { return static_cast<std::uint8_t>(std::clamp(x, 0.0f, 1.0f) * 255.0f + 0.5f); };
    SpriteVertex v{};
    v.color[0] = to8(color.r);
    v.color[1] = to8(color.g);
    v.color[2] = to8(color.b);
    v.color[3] = to8(color.a);
    v.fill = {fill.start, fill.sweep, 0.0f, fill.radial ? 1.0f : 0.0f};
    // The first two corners take v1 and the last two v0, while the local coordinates used by the
    // radial fill grow from 0 at the first corner.
    const glm::vec2 uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
    const glm::vec2 local[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        v.position = corners[i];
        v.uv = uv[i];
        v.local = local[i];
        out.push_back(v);
    }
}

// The vectors keep their memory, so refilling the lists each frame seldom allocates.
void DrawLists::Clear() {
    for (auto& v : opaque) v.clear();
    for (auto& v : transparent) v.clear();
    for (auto& v : mirrored) v.clear();
    shadows.clear();
    world.clear();
    ui.clear();
}

// Counts mesh instances only; shadows and sprites are left out.
size_t DrawLists::meshCount() const {
    size_t n = 0;
    for (const auto& v : opaque) n += v.size();
    for (const auto& v : transparent) n += v.size();
    for (const auto& v : mirrored) n += v.size();
    return n;
}

Backend::Backend() : atlas_(std::make_unique<Atlas>(2048)) {}

// Needs the OpenGL context still current. ready_ is set at the end of a successful Init, so a
// backend that never got there makes no OpenGL calls here.
Backend::~Backend() {
    if (!ready_) return;
    GLuint buffers[] = {meshVbo_, instanceVbo_, spriteVbo_, quadIbo_, shadowVbo_};
    glDeleteBuffers(5, buffers);
    glDeleteBuffers(static_cast<GLsizei>(staticBuffers_.size()), staticBuffers_.data());
    GLuint vaos[] = {meshVao_, spriteVao_, shadowVao_, groundVao_};
    glDeleteVertexArrays(4, vaos);
    // OpenGL ignores the name 0, so an edge program that failed to compile needs no check. The
    // same holds for multisample renderbuffers that were never made.
    for (GLuint p : {meshProgram_, spriteProgram_, groundProgram_, shadowProgram_, edgeProgram_}) glDeleteProgram(p);
    if (edgeVao_) glDeleteVertexArrays(1, &edgeVao_);
    if (linearSampler_) glDeleteSamplers(1, &linearSampler_);
    if (sceneFbo_) glDeleteFramebuffers(1, &sceneFbo_);
    if (sceneTex_) glDeleteTextures(1, &sceneTex_);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (msFbo_) glDeleteFramebuffers(1, &msFbo_);
    GLuint rbs[] = {colorRb_, depthRb_, msColorRb_, msDepthRb_};
    glDeleteRenderbuffers(4, rbs);
}

// Returns false when the context is too old, one of the four required programs fails or setup
// raises an OpenGL error. The edge program is optional and does not fail it.
bool Backend::Init() {
    // The version comes as major times ten plus minor, so 3.3 reads as 33.
    if (epoxy_gl_version() < 33) {
        LogError(fmt::format("Renderer: OpenGL 3.3 needed, the context offers {}.{}", epoxy_gl_version() / 10,
                             epoxy_gl_version() % 10));
        return false;
    }
    std::string meshFs = Join(kMeshFsHead, kLightingGlsl, kMeshFsMain);
    std::string groundFs = Join(kGroundFsHead, kLightingGlsl, kGroundFsMain);
    meshProgram_ = CompileProgram("mesh", kMeshVs, meshFs.c_str());
    groundProgram_ = CompileProgram("ground", kGroundVs, groundFs.c_str());
    spriteProgram_ = CompileProgram("sprite", kSpriteVs, kSpriteFs);
    shadowProgram_ = CompileProgram("shadow", kShadowVs, kShadowFs);
    if (!meshProgram_ || !groundProgram_ || !spriteProgram_ || !shadowProgram_) return false;

    auto U = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
    // Filled by position, so the order here has to match the order of the fields in the struct;
    // the same goes for gu_.
    mu_ = {U(meshProgram_, "uViewProj"),  U(meshProgram_, "uLightDir"),     U(meshProgram_, "uLightColor"),
           U(meshProgram_, "uAmbientSky"), U(meshProgram_, "uAmbientGround"), U(meshProgram_, "uFogColor"),
           U(meshProgram_, "uFog"),        U(meshProgram_, "uCameraPos")};
    gu_ = {U(groundProgram_, "uViewProj"),  U(groundProgram_, "uLightDir"),     U(groundProgram_, "uLightColor"),
           U(groundProgram_, "uAmbientSky"), U(groundProgram_, "uAmbientGround"), U(groundProgram_, "uFogColor"),
           U(groundProgram_, "uFog"),        U(groundProgram_, "uCameraPos"),    U(groundProgram_, "uColor"),
           U(groundProgram_, "uY")};
    spriteMatrix_ = U(spriteProgram_, "uMatrix");
    spriteTex_ = U(spriteProgram_, "uTex");
    shadowViewProj_ = U(shadowProgram_, "uViewProj");
    // Without the filter the frame is drawn as before, edges sharp.
    edgeProgram_ = CompileProgram("edges", kEdgeVs, kEdgeFs);
    if (edgeProgram_) {
        edgeTex_ = U(edgeProgram_, "uTex");
        edgeLinear_ = U(edgeProgram_, "uLinear");
        // A sampler bound to a texture unit overrides the texture's own filtering. That lets the
        // edge shader read one texture by texel on one unit and filtered on another.
        glGenSamplers(1, &linearSampler_);
        glSamplerParameteri(linearSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(linearSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(linearSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(linearSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        edgeTexel_ = U(edgeProgram_, "uTexel");
        // Holds no attributes, since the shader builds its triangle from gl_VertexID, but the core
        // profile still refuses to draw without a vertex array bound.
        glGenVertexArrays(1, &edgeVao_);
    }

    // Every shape in one buffer, drawn by range.
    std::vector<MeshVertex> all;
    // Records where each shape starts and how many vertices it has. If the first had 36 vertices,
    // the second would start at 36.
    for (size_t s = 0; s < kShapeCount; ++s) {
        auto v = BuildMesh(static_cast<MeshShape>(s));
        shapeFirst_[s] = static_cast<GLint>(all.size());
        shapeCount_[s] = static_cast<GLint>(v.size());
        all.insert(all.end(), v.begin(), v.end());
    }
    glGenVertexArrays(1, &meshVao_);
    // The vertex array remembers, for each attribute, the buffer bound at the time of
    // glVertexAttribPointer, so each buffer must be bound before its pointers are set.
    glBindVertexArray(meshVao_);
    glGenBuffers(1, &meshVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, meshVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(MeshVertex)), all.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glGenBuffers(1, &instanceVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // MeshInstance has to begin with six vec4 in the shader's order: four matrix columns, colour,
    // emission. The divisor of 1 moves them on once per instance, not per vertex.
    for (GLuint i = 0; i < 6; ++i) {
        glEnableVertexAttribArray(2 + i);
        glVertexAttribPointer(2 + i, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                              reinterpret_cast<void*>(static_cast<size_t>(i) * sizeof(glm::vec4)));
        glVertexAttribDivisor(2 + i, 1);
    }

    glGenVertexArrays(1, &spriteVao_);
    glBindVertexArray(spriteVao_);
    glGenBuffers(1, &spriteVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, uv)));
    glEnableVertexAttribArray(2);
    // Normalised bytes: 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, local)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, fill)));
    glGenBuffers(1, &quadIbo_);
    // The index buffer binding belongs to the vertex array, so it is made while spriteVao_ is
    // bound, and EnsureQuadIndices uploads to whatever is bound there.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo_);
    EnsureQuadIndices(4096);

    glGenVertexArrays(1, &shadowVao_);
    glBindVertexArray(shadowVao_);
    GLuint corners = 0;
    glGenBuffers(1, &corners);
    // Two triangles covering -1..1; the vertex shader scales them by each blob's radius.
    const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glBindBuffer(GL_ARRAY_BUFFER, corners);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glGenBuffers(1, &shadowVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, shadowVbo_);
    glEnableVertexAttribArray(1);
    // Offset 0 with four floats means ShadowBlob must start with the centre and then the radius.
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ShadowBlob), nullptr);
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(ShadowBlob), reinterpret_cast<void*>(offsetof(ShadowBlob, alpha)));
    glVertexAttribDivisor(2, 1);
    // Nothing else keeps this name; the list lets the destructor delete it.
    staticBuffers_.push_back(corners);

    glGenVertexArrays(1, &groundVao_);
    glBindVertexArray(groundVao_);
    GLuint groundBuf = 0;
    glGenBuffers(1, &groundBuf);
    // The ground is one fixed square of 4000 by 4000 units centred on the world's origin; it does
    // not follow the camera.
    const float g = 2000.0f;
    const float ground[] = {-g, -g, g, -g, g, g, -g, -g, g, g, -g, g};
    glBindBuffer(GL_ARRAY_BUFFER, groundBuf);
    glBufferData(GL_ARRAY_BUFFER, sizeof ground, ground, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    // Unbound so that a later index buffer binding cannot change the ground's vertex array.
    glBindVertexArray(0);
    staticBuffers_.push_back(groundBuf);

    if (GLenum err = glGetError(); err != GL_NO_ERROR) {
        LogError(fmt::format("Renderer: OpenGL error 0x{:x} while setting up", err));
        return false;
    }
    ready_ = true;
    return true;
}

// Precondition: a vertex array is bound with quadIbo_ as its index buffer. The indices depend only
// on a quad's number, so they are uploaded when the capacity grows and not per frame.
void Backend::EnsureQuadIndices(size_t quads) {
    if (quads <= quadIndexCapacity_) return;
    // At least doubles, to keep uploads rare: from 4096, a need for 5000 gives 8192, while a need
    // for 10000 gives exactly that.
    size_t cap = std::max<size_t>(quads, quadIndexCapacity_ * 2);
    std::vector<std::uint32_t> idx(cap * 6);
    for (size_t q = 0; q < cap; ++q) {
        auto b = static_cast<std::uint32_t>(q * 4);
        std::uint32_t* o = &idx[q * 6];
        // Quad 1 starts at vertex 4 and gets 4, 5, 6 and 4, 6, 7, sharing the diagonal.
        o[0] = b;
        o[1] = b + 1;
        o[2] = b + 2;
        o[3] = b;
        o[4] = b + 2;
        o[5] = b + 3;
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
    quadIndexCapacity_ = cap;
}

void Backend::SetEdgeFilter(bool on) {
    edgeFilter_ = on;
    // No drawable size matches 0, so the next Draw rebuilds the targets. Until then ReadPixels
    // returns an empty picture of 0 by 0.
    targetW_ = targetH_ = 0;
}

// Negative counts become 0; both 0 and 1 mean no multisampling. The count really used is settled
// in EnsureTarget.
void Backend::SetSamples(int samples) {
    wantSamples_ = std::max(0, samples);
    targetW_ = targetH_ = 0; // rebuilt at the next frame
}

// Rebuilds the offscreen targets when the size changes or a setter has zeroed the stored size.
// Names are generated once and reused; only their storage is defined again.
void Backend::EnsureTarget(int width, int height) {
    if (fbo_ && width == targetW_ && height == targetH_) return;
    int maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // A wish for 8 on a driver that offers 4 gives 4.
    samples_ = std::min(wantSamples_, maxSamples);
    if (samples_ > 1) {
        if (!msFbo_) {
            glGenFramebuffers(1, &msFbo_);
            glGenRenderbuffers(1, &msColorRb_);
            glGenRenderbuffers(1, &msDepthRb_);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, msColorRb_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, msDepthRb_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH_COMPONENT24, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColorRb_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepthRb_);
        // Falling back to 0 samples makes Draw skip this target, and also lets the edge filter
        // below take over if it is on.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            LogError(fmt::format("Renderer: the {}x{} target with {} samples is incomplete; edges stay sharp", width,
                                 height, samples_));
            samples_ = 0;
        }
    } else {
        samples_ = 0;
    }
    // This target is built in every mode: the multisample picture is resolved into it, the edge
    // filter writes into it, and without either the scene is drawn straight into it.
    if (!fbo_) {
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &colorRb_);
        glGenRenderbuffers(1, &depthRb_);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, colorRb_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        LogError(fmt::format("Renderer: the {}x{} offscreen target is incomplete", width, height));
    // The filter is the substitute for multisampling, so its texture is set up only when no more
    // than one sample is in use.
    if (samples_ <= 1 && edgeFilter_ && edgeProgram_) {
        if (!sceneFbo_) {
            glGenFramebuffers(1, &sceneFbo_);
            glGenTextures(1, &sceneTex_);
        }
        // The parameter calls below act on the bound texture, so they count on this call leaving
        // sceneTex_ bound.
        DefineRgbaTexture(sceneTex_, width, height);
        // Read texel by texel (cheap for a software renderer); the blend along an edge reads it filtered.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneTex_, 0);
        // The depth buffer is shared with fbo_. After the filter has switched to fbo_, world
        // sprites are still tested against the depth of the scene drawn here.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            LogError(fmt::format("Renderer: the {}x{} target of the edge filter is incomplete; edges stay sharp", width, height));
            glDeleteFramebuffers(1, &sceneFbo_);
            sceneFbo_ = 0;
        }
    }
    // Stored last, for the comparison at the top and for ReadPixels, which takes its size from
    // here.
    targetW_ = width;
    targetH_ = height;
}

// Reads the scene from its texture and writes the smoothed picture to fbo_; two targets are needed
// because a texture cannot be sampled while it is being drawn to. fbo_ stays bound for the sprites
// that follow.
void Backend::FilterEdges(int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    // The triangle has to cover each pixel and leave the shared depth as it is; with the test off,
    // nothing is rejected and no depth is written.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(edgeProgram_);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, sceneTex_);
    // Affects unit 1 alone, so unit 0, which the sprites sample, keeps the texture's own
    // filtering.
    glBindSampler(1, linearSampler_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sceneTex_);
    glUniform1i(edgeTex_, 0);
    glUniform1i(edgeLinear_, 1);
    // The size of one pixel in texture coordinates: 1/1920 across for a width of 1920.
    glUniform2f(edgeTexel_, 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    glBindVertexArray(edgeVao_);
    // Vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3), so one triangle covers the whole
    // screen with no seam.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++drawCalls_;
    // Restores what the world sprites need: blending and the depth test.
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

// Expects the mesh program in use with its uniforms set. It leaves face culling as the last shape
// needed it, so Draw switches culling off afterwards.
void Backend::DrawMeshes(const std::array<std::vector<MeshInstance>, kShapeCount>& sets, bool mirrored) {
    glBindVertexArray(meshVao_);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    size_t total = 0;
    for (const auto& s : sets) total += s.size();
    if (total == 0) return;
    // One upload per pass; each shape draws its slice of the instance buffer.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(total * sizeof(MeshInstance)), nullptr, GL_STREAM_DRAW);
    size_t offset = 0;
    for (size_t s = 0; s < kShapeCount; ++s) {
        const auto& list = sets[s];
        if (list.empty()) continue;
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset * sizeof(MeshInstance)),
                        static_cast<GLsizeiptr>(list.size() * sizeof(MeshInstance)), list.data());
        // OpenGL 3.3 has no base instance for a draw, so the attribute pointers are moved instead.
        // With 10 instances already placed, matrix column 1 starts at 10 * sizeof(MeshInstance) +
        // 16 bytes.
        for (GLuint i = 0; i < 6; ++i)
            glVertexAttribPointer(2 + i, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                                  reinterpret_cast<void*>(offset * sizeof(MeshInstance) + static_cast<size_t>(i) * sizeof(glm::vec4)));
        // Closed shapes hide their back faces; the flat ones show from both sides.
        const bool flat = s == static_cast<size_t>(MeshShape::Plane) || s == static_cast<size_t>(MeshShape::Quad);
        // Set for each shape, because the one before may have left culling the other way.
        if (flat) {
            glDisable(GL_CULL_FACE);
        } else {
            // Mirroring reverses the winding of every triangle, so that set swaps which side
            // counts as the front; otherwise its outer faces would be culled.
            glEnable(GL_CULL_FACE);
            // Seen through the left-handed camera, outward faces run clockwise on the screen.
            glFrontFace(mirrored ? GL_CCW : GL_CW);
        }
        glDrawArraysInstanced(GL_TRIANGLES, shapeFirst_[s], shapeCount_[s], static_cast<GLsizei>(list.size()));
        ++drawCalls_;
        offset += list.size();
    }
}

// Draws the whole list in one call, in list order and without sorting, so overlapping translucent
// quads must be added back to front.
void Backend::DrawSprites(const std::vector<SpriteVertex>& verts, const glm::mat4& matrix) {
    if (verts.empty()) return;
    glUseProgram(spriteProgram_);
    glUniformMatrix4fv(spriteMatrix_, 1, GL_FALSE, glm::value_ptr(matrix));
    glUniform1i(spriteTex_, 0);
    glBindVertexArray(spriteVao_);
    glBindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(SpriteVertex)), verts.data(), GL_STREAM_DRAW);
    // Bound after the vertex array, so that it becomes part of that array's state and
    // EnsureQuadIndices can refill it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo_);
    size_t quads = verts.size() / 4;
    EnsureQuadIndices(quads);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
    ++drawCalls_;
}

// Does nothing before a successful Init or for an empty size, such as a minimised window. With
// present false the picture stays offscreen for ReadPixels.
void Backend::Draw(const FrameView& view, DrawLists& lists, int width, int height, bool present) {
    if (!ready_ || width <= 0 || height <= 0) return;
    drawCalls_ = 0;
    EnsureTarget(width, height);
    const bool filter = edgeFilter();
    // Multisampling comes first, then the filter's texture; with neither, the scene goes directly
    // into the final target.
    glBindFramebuffer(GL_FRAMEBUFFER, samples_ > 1 ? msFbo_ : filter ? sceneFbo_ : fbo_);
    glViewport(0, 0, width, height);
    glClearColor(view.clearColor.r, view.clearColor.g, view.clearColor.b, 1.0f);
    // glClear obeys the depth mask, so writing must be on here or the old depth would survive.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);

    // Applied right to left: world to camera, then camera to clip space.
    const glm::mat4 viewProj = view.projection * view.view;

    glUseProgram(meshProgram_);
    glUniformMatrix4fv(mu_.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    SetLighting(mu_.lightDir, mu_.lightColor, mu_.ambientSky, mu_.ambientGround, mu_.fogColor, mu_.fog, mu_.cameraPos, view);
    // Solid meshes write depth in both calls, so their order does not change the picture.
    DrawMeshes(lists.opaque, false);
    DrawMeshes(lists.mirrored, true);
    glDisable(GL_CULL_FACE);


    // The field last: whatever stands on it hides most of it, and hidden pixels are not shaded.
    if (view.ground) {
        glUseProgram(groundProgram_);
        glUniformMatrix4fv(gu_.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        SetLighting(gu_.lightDir, gu_.lightColor, gu_.ambientSky, gu_.ambientGround, gu_.fogColor, gu_.fog, gu_.cameraPos, view);
        glUniform3f(gu_.color, view.groundColor.r, view.groundColor.g, view.groundColor.b);
        glUniform1f(gu_.y, view.groundY);
        glBindVertexArray(groundVao_);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        ++drawCalls_;
    }

    glEnable(GL_BLEND);
    // Alpha has its own factors so that it adds up as coverage: a half-transparent pixel over an
    // opaque one gives 0.5 + 1 * 0.5 = 1. With the colour factors it would drop to 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // From here on things are tested against the solid scene but leave no depth, so one
    // translucent surface does not hide another drawn later.
    glDepthMask(GL_FALSE);

    if (!lists.shadows.empty()) {
        glUseProgram(shadowProgram_);
        glUniformMatrix4fv(shadowViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
        glBindVertexArray(shadowVao_);
        glBindBuffer(GL_ARRAY_BUFFER, shadowVbo_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lists.shadows.size() * sizeof(ShadowBlob)),
                     lists.shadows.data(), GL_STREAM_DRAW);
        // Pulls the blobs slightly toward the camera in depth. They lie almost in the plane of the
        // ground and would otherwise flicker against it.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -4.0f);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(lists.shadows.size()));
        ++drawCalls_;
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    // Uniform values stay with their program, so the matrix and lighting set for the solid pass
    // still hold.
    glUseProgram(meshProgram_);
    DrawMeshes(lists.transparent, false);
    glDisable(GL_CULL_FACE);

    // Billboards (texts, plates, particles) come after the filter: their own edges are soft already.
    if (filter) FilterEdges(width, height);
    // The atlas texture serves both sprite passes, so it is bound once, after the filter has put
    // its own texture on unit 0.
    atlas_->Bind();
    DrawSprites(lists.world, viewProj);

    // The interface covers the scene whatever its depth; among its own quads, later ones lie on
    // top.
    glDisable(GL_DEPTH_TEST);
    // Maps pixels to clip space with the origin at the bottom left: for a width of 1920, x = 0
    // gives -1, x = 960 gives 0 and x = 1920 gives 1.
    const glm::mat4 ortho = glm::mat4{2.0f / static_cast<float>(width), 0, 0, 0, 0, 2.0f / static_cast<float>(height), 0, 0,
                                      0, 0, -1, 0, -1, -1, 0, 1};
    DrawSprites(lists.ui, ortho);
    // Puts depth writing back on after the translucent passes.
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);

    if (samples_ > 1) {
        // Blitting from a multisample target to a plain one averages the samples; it is done
        // before presenting or reading, since both use fbo_.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    if (present) {
        // Copies pixel for pixel to the window's framebuffer, without scaling, then binds fbo_
        // again.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    }
}

// Gives the last drawn picture as tightly packed RGBA with the top row first. Its size comes from
// the stored target and is 0 by 0 before the first Draw.
void Backend::ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) {
    width = targetW_;
    height = targetH_;
    rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0);
    if (!fbo_) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    std::vector<std::uint8_t> raw(rgba.size());
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    // GL rows start at the bottom; files start at the top.
    const size_t row = static_cast<size_t>(width) * 4u;
    // Turns the rows over: with a height of 3, output row 0 comes from raw row 2 and row 2 from
    // raw row 0.
    for (int y = 0; y < height; ++y)
        std::copy_n(&raw[static_cast<size_t>(height - 1 - y) * row], row, &rgba[static_cast<size_t>(y) * row]);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255; // the picture is opaque
}

} // namespace chiefdom::gfx
