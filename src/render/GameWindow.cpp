/*
 * Owns the SDL window, its OpenGL context, the drawing backend, the scene renderer and the input
 * state, and ties them into a frame loop. Open builds them in dependency order and Close takes
 * them down in reverse, also after a failed Open. In each turn of the loop, PumpEvents feeds SDL
 * events to the input, and Render has the scene renderer collect draw lists that the backend draws
 * before the buffers are swapped. The drawable size kept by RefreshSize is shared by input,
 * collecting and drawing. RenderBench runs the same loop with waiting switched off and summarises
 * the frame times.
 */
#include "render/GameWindow.h"

#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/platform/Log.h"
#include "render/Backend.h"
#include "render/Png.h"
#include "render/SceneRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <numeric>

namespace chiefdom {

GameWindow::GameWindow() = default;

GameWindow::~GameWindow() { Close(); }

bool GameWindow::Open(const WindowOptions& options) {
    // Makes a second Open start afresh instead of leaking the earlier window and context.
    Close();
    options_ = options;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            LogError(fmt::format("Window: SDL video not available: {}", SDL_GetError()));
            return false;
        }
        // Close shuts SDL down only when this flag is set, so video that was already running
        // before Open stays up for whoever started it.
        ownsSdl_ = true;
    }
    // A missing SDL_ttf is only logged; opening carries on.
    if (!TTF_WasInit() && TTF_Init() != 0) LogError(fmt::format("Window: SDL_ttf not available: {}", TTF_GetError()));

    // SDL reads these attributes when it creates the window and context, so they must be set
    // before both calls.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0); // the scene draws into its own target
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    int w = std::max(64, options.width), h = std::max(64, options.height);
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) {
        LogError(fmt::format("Window: not opened ({}x{}): {}", w, h, SDL_GetError()));
        Close();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        LogError(fmt::format("Window: no OpenGL 3.3 core context: {}", SDL_GetError()));
        Close();
        return false;
    }
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    SetVsync(options.vsync);
    pacing_ = !options.hidden; // nobody watches a hidden window: captures run at full speed

    backend_ = std::make_unique<gfx::Backend>();
    // Creating GL objects needs a current context, hence this comes after SDL_GL_MakeCurrent.
    if (!backend_->Init()) {
        Close();
        return false;
    }
    // With msaa 0 or 1 no samples are requested and the backend keeps its default edge filter.
    if (options.msaa > 1) backend_->SetSamples(options.msaa);
    scene_ = std::make_unique<SceneRenderer>(*backend_);
    scene_->Init();
    scene_->SetPauseButton(options.pauseButton);
    input_.SetPauseButton(options.pauseButton);
    RefreshSize();
    // The first FrameSeconds then measures from here, leaving out the time spent opening.
    lastTicks_ = SDL_GetPerformanceCounter();
    Log(fmt::format("Window: {}x{} ({})", drawW_, drawH_, reinterpret_cast<const char*>(glGetString(GL_RENDERER))));
    return true;
}

// vsync_ records what was achieved, not what was asked: it is true only if the swap interval was
// accepted and `on` was set. Render falls back to its own pacing when it is false.
void GameWindow::SetVsync(bool on) {
    if (!context_) return;
    vsync_ = SDL_GL_SetSwapInterval(on ? 1 : 0) == 0 && on;
    if (on && !vsync_) Log("Window: vsync not available; frames are paced by the clock");
}

// The order matters: the scene renderer was built on a reference to the backend, and GL objects
// can only be deleted while their context exists. Handles are nulled and the flag cleared, so
// repeated calls, including the one from the destructor, do nothing more.
void GameWindow::Close() {
    scene_.reset();
    backend_.reset();
    if (context_) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        context_ = nullptr;
    }
    if (window_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (ownsSdl_) {
        if (TTF_WasInit()) TTF_Quit();
        SDL_Quit();
        ownsSdl_ = false;
    }
}

// On a high-DPI display the two sizes differ: a 540x960 window at scale 2 has a 1080x1920
// drawable. Rendering uses the drawable size, while input receives both. The window size stands in
// when the drawable size comes back empty.
void GameWindow::RefreshSize() {
    if (!window_) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GL_GetDrawableSize(window_, &drawW_, &drawH_);
    if (drawW_ <= 0 || drawH_ <= 0) {
        drawW_ = ww;
        drawH_ = wh;
    }
    input_.SetScreen(drawW_, drawH_, ww, wh);
    Device::SetScreenSize(drawW_, drawH_);
}

bool GameWindow::PumpEvents(World& world) {
    if (!window_) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The size is refreshed before the event is handed on, so the input handles it with the
        // new dimensions.
        if (e.type == SDL_WINDOWEVENT &&
            (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED))
            RefreshSize();
        input_.Handle(e, &world);
    }
    // Runs once per call after the queue is drained, even when no event arrived.
    input_.Update();
    return !input_.quitRequested();
}

// Renderer and input are told together so that the button is tappable exactly when it is drawn.
// The input setting is kept even with no scene.
void GameWindow::SetPauseButton(bool shown) {
    if (scene_) scene_->SetPauseButton(shown);
    input_.SetPauseButton(shown);
}

bool GameWindow::PumpEvents() {
    if (!window_) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_WINDOWEVENT &&
            (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED))
            RefreshSize();
        input_.Handle(e, nullptr);
    }
    input_.Update();
    return !input_.quitRequested();
}

void GameWindow::Render(World& world) {
    if (!window_ || !backend_) return;
    scene_->Collect(world, drawW_, drawH_, input_.stick(), input_.paused());
    backend_->Draw(scene_->view(), scene_->lists(), drawW_, drawH_, true);
    SDL_GL_SwapWindow(window_);
    const int target = Device::TargetFrameRate();
    // Waits out the rest of the frame when the display does not pace the swaps. At a target of 60
    // and 1,000,000,000 ticks per second a frame is 16,666,666 ticks; if 10,000,000 have passed,
    // the delay is 6 ms, rounded down. The first frame never waits because lastPresent_ is still
    // 0.
    if (pacing_ && !vsync_ && target > 0) {
        const std::uint64_t freq = SDL_GetPerformanceFrequency();
        const std::uint64_t frame = freq / static_cast<std::uint64_t>(target);
        std::uint64_t now = SDL_GetPerformanceCounter();
        if (lastPresent_ && now - lastPresent_ < frame) {
            SDL_Delay(static_cast<Uint32>((frame - (now - lastPresent_)) * 1000 / freq));
            // Read again so that the next interval counts from the end of the wait.
            now = SDL_GetPerformanceCounter();
        }
        lastPresent_ = now;
    }
    if (input_.TakeScreenshotRequest()) {
        std::string path = NextScreenshotPath();
        if (SavePng(path)) Log(fmt::format("Screenshot saved: {}", path));
    }
}

bool GameWindow::ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) {
    if (!backend_) return false;
    backend_->ReadPixels(rgba, width, height);
    return width > 0 && height > 0;
}

bool GameWindow::SavePng(const std::string& path) {
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    if (!ReadPixels(rgba, w, h)) {
        LogError(fmt::format("Screenshot '{}': no frame drawn yet", path));
        return false;
    }
    return WritePng(path, w, h, rgba);
}

std::string GameWindow::NextScreenshotPath() const {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::filesystem::path dir = options_.screenshotDir.empty() ? std::filesystem::path(".") : std::filesystem::path(options_.screenshotDir);
    std::filesystem::path p = dir / fmt::format("chiefdom-{}.png", stamp);
    // The stamp only resolves seconds, so further pictures within the same second get -2, -3 and
    // so on rather than overwriting the first.
    for (int i = 2; std::filesystem::exists(p); ++i) p = dir / fmt::format("chiefdom-{}-{}.png", stamp, i);
    return p.string();
}

// A stall of 0.5 s returns 0.1; the other 0.4 s is dropped, not carried over, since lastTicks_ has
// already moved on.
float GameWindow::FrameSeconds() {
    std::uint64_t now = SDL_GetPerformanceCounter();
    double dt = static_cast<double>(now - lastTicks_) / static_cast<double>(SDL_GetPerformanceFrequency());
    lastTicks_ = now;
    return static_cast<float>(std::clamp(dt, 0.0, 0.1));
}

int GameWindow::drawCalls() const { return backend_ ? backend_->drawCalls() : 0; }

// Returns an all-zero result for a closed window or a frame count below 1, which also protects the
// divisions and ms.back() below. The result of PumpEvents is ignored, so a quit request does not
// cut the run short.
BenchResult RenderBench(GameWindow& window, World& world, int frames, bool step) {
    BenchResult r;
    if (!window.isOpen() || frames <= 0) return r;
    const bool vsync = window.vsync();
    window.SetVsync(false);
    window.SetPacing(false);
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(frames));
    double collect = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        window.PumpEvents(world);
        // A fixed step keeps the simulated time the same however fast the frames are drawn.
        if (step) world.Step(1.0f / 60.0f);
        window.Render(world);
        glFinish(); // count the drawing itself, not just its submission
        auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        collect += window.scene().lastCollectMs();
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    window.SetPacing(true);
    window.SetVsync(vsync);
    r.frames = frames;
    r.fps = r.seconds > 0 ? frames / r.seconds : 0;
    r.meanMs = std::accumulate(ms.begin(), ms.end(), 0.0) / frames;
    r.collectMs = collect / frames;
    std::sort(ms.begin(), ms.end());
    // Percentiles are picked by index from the sorted times: with 20 frames, p50 is index 10 and
    // p95 is index 19, which is also the maximum.
    r.p50Ms = ms[ms.size() / 2];
    r.p95Ms = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    r.maxMs = ms.back();
    r.meshes = window.scene().lists().meshCount();
    r.drawCalls = window.drawCalls();
    return r;
}

} // namespace chiefdom
