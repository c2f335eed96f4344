#pragma once
// The game's window: SDL2 + OpenGL 3.3, the renderer and window input, for src/app/game.
//
//   chiefdom::GameWindow window;
//   chiefdom::WindowOptions opt;            // 540x960 portrait, resizable, vsync
//   opt.fullscreen = ...; opt.width = ...;  // --fullscreen, --size WxH
//   opt.screenshotDir = dataDir;            // where F12 pictures go ("" = current folder)
//   if (!window.Open(opt)) return 2;        // logged: no display, no GL 3.3 ...
//   world.onFrameStart = ...;               // the game's own input hook, if any
//   while (window.PumpEvents(world)) {      // input -> MainJoystick(), clicks -> buttons
//       if (!window.paused()) world.Step(window.FrameSeconds());
//       window.Render(world);               // draws the main camera's view and the interface
//   }
//   window.SavePng("last.png");             // --screenshot: the last frame drawn
//
// Esc pauses (the loop above stops stepping the world); a second Esc ends PumpEvents; Space or P
// resumes. F12 writes "chiefdom-YYYYMMDD-HHMMSS.png" into screenshotDir. The window sets the
// Device's screen size on opening and on every resize. `hidden` opens an invisible window (tests
// and screenshots under Xvfb); everything is drawn offscreen first, so hidden frames read back the same.
//
// RenderBench(window, world, frames) draws (and steps) that many frames as fast as it can and
// reports frame times, for `chiefdom --bench`.
#include "render/Input.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace chiefdom {

class World;
class SceneRenderer;
namespace gfx {
class Backend;
}

struct WindowOptions {
    int width = 540;
    int height = 960;
    bool fullscreen = false;
    bool hidden = false;
    bool vsync = true;
    bool resizable = true;
    std::string title = "Chiefdom";
    std::string screenshotDir;
    bool pauseButton = false; // the touch pause button at the top of the play screen
    int msaa = 0;             // samples per pixel; 0: edges are smoothed by a filter over the picture
};

class GameWindow {
public:
    GameWindow();
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // False, with a log line, when no window or no OpenGL 3.3 context can be had.
    bool Open(const WindowOptions& options);
    void Close();
    bool isOpen() const { return window_ != nullptr; }

    // Handles pending events; false once the window should close (closed, or Esc twice).
    bool PumpEvents(World& world);
    bool PumpEvents(); // without interface hit tests

    // Draws one frame of the world and shows it.
    void Render(World& world);

    // The last frame drawn.
    bool ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height);
    bool SavePng(const std::string& path);

    // Seconds since the previous call (clamped to 0.1 s so a stall does not jump the game).
    float FrameSeconds();

    // Swap pacing by the display; without it (or when the display refuses) frames of a visible
    // window are paced to Device::TargetFrameRate() when that is above 0.
    void SetVsync(bool on);
    bool vsync() const { return vsync_; }
    // RenderBench turns pacing off to measure the drawing alone.
    void SetPacing(bool on) { pacing_ = on; }

    int width() const { return drawW_; }
    int height() const { return drawH_; }
    bool paused() const { return input_.paused(); }
    // Shows or hides the touch pause button (drawn and tapped); hidden while something covers the whole game.
    void SetPauseButton(bool shown);
    WindowInput& input() { return input_; }
    SceneRenderer& scene() { return *scene_; }
    // Draw calls of the last frame drawn.
    int drawCalls() const;

private:
    void RefreshSize();
    std::string NextScreenshotPath() const;

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool ownsSdl_ = false;
    int drawW_ = 0, drawH_ = 0;
    WindowOptions options_;
    WindowInput input_;
    std::unique_ptr<gfx::Backend> backend_;
    std::unique_ptr<SceneRenderer> scene_;
    std::uint64_t lastTicks_ = 0;
    std::uint64_t lastPresent_ = 0;
    bool vsync_ = false;
    bool pacing_ = true;
};

struct BenchResult {
    int frames = 0;
    double seconds = 0;
    double fps = 0;
    double meanMs = 0, p50Ms = 0, p95Ms = 0, maxMs = 0;
    double collectMs = 0; // mean time spent walking the scene, of meanMs
    size_t meshes = 0;    // mesh instances in the last frame
    int drawCalls = 0;    // of the last frame
};

// Steps the world by 1/60 s (when `step`) and renders, `frames` times, without waiting for vsync.
BenchResult RenderBench(GameWindow& window, World& world, int frames, bool step = true);

} // namespace chiefdom
