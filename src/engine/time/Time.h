#pragma once
// The frame clock. The world sets these at the start of each frame (and during fixed steps,
// where deltaTime reads as the fixed step, as game code expects inside FixedUpdate).
namespace chiefdom {

struct Time {
    static inline float deltaTime = 0.0f;         // scaled frame time
    static inline float unscaledDeltaTime = 0.0f; // real frame time
    static inline float timeScale = 1.0f;
    static inline float fixedDeltaTime = 0.02f;   // of scaled time
    static inline float maximumDeltaTime = 1.0f / 3.0f;
    static inline double time = 0.0;             // scaled seconds since the world started
    static inline double unscaledTime = 0.0;
    static inline double fixedTime = 0.0;
    static inline long frameCount = 0;
    static inline bool inFixedStep = false;

    static void Reset() {
        deltaTime = unscaledDeltaTime = 0.0f;
        timeScale = 1.0f;
        fixedDeltaTime = 0.02f;
        time = unscaledTime = fixedTime = 0.0;
        frameCount = 0;
        inFixedStep = false;
    }
};

} // namespace chiefdom
