#pragma once
// Test components shared by the animation tests (registered in AnimTestSupport.cpp so templates
// can carry them).
#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimationEventListener.h"
#include "engine/core/Component.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace chiefdom {

// A track of the given keys, for clips built in code.
inline AnimationTrack Keys(std::string path, AnimatedProperty property, std::vector<AnimationKey> keys) {
    AnimationTrack t;
    t.path = std::move(path);
    t.property = property;
    t.keys = std::move(keys);
    return t;
}

// Every event heard by any receiver, as "label:event", in delivery order.
inline std::vector<std::string> g_animHeard;

class AnimTestReceiver : public Component, public AnimationEventListener {
public:
    std::string label = "r";
    std::function<void(const std::string&)> onEvent;
    template <class V>
    void Reflect(V& v) {
        v("label", label);
    }
    void OnAnimationEvent(const std::string& name) override {
        g_animHeard.push_back(label + ":" + name);
        // A copy: the action may destroy this component, and its callback with it.
        if (auto act = onEvent) act(name);
    }
};

class AnimTestAlpha : public Component, public AnimatedAlphaTarget {
public:
    float alpha = -1.0f;
    std::function<void(float)> onAlpha;
    void SetAnimatedAlpha(float a) override {
        alpha = a;
        if (auto act = onAlpha) act(a);
    }
};

} // namespace chiefdom
