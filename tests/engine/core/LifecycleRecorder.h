/*
 * Gives lifecycle tests a component whose callbacks append to g_events, so that the order of calls
 * across components can be compared as a list of strings. Tests clear the list themselves.
 */
#pragma once
// A component that notes each lifecycle call it gets, as "label.Call", in one list all of them share.
#include "engine/core/World.h"

#include <memory>
#include <string>
#include <vector>

namespace chiefdom::lifecycle_test {

inline std::vector<std::string> g_events;

class Recorder : public Component {
public:
    std::string label = "r";
    void Awake() override { g_events.push_back(label + ".Awake"); }
    void OnEnable() override { g_events.push_back(label + ".OnEnable"); }
    void Start() override { g_events.push_back(label + ".Start"); }
    void Update() override { g_events.push_back(label + ".Update"); }
    void LateUpdate() override { g_events.push_back(label + ".LateUpdate"); }
    void FixedUpdate() override { g_events.push_back(label + ".FixedUpdate"); }
    void OnDisable() override { g_events.push_back(label + ".OnDisable"); }
    void OnDestroy() override { g_events.push_back(label + ".OnDestroy"); }
};

// The label is set before the component is handed over, because Awake can run inside AddComponent
// and would otherwise be noted as "r.Awake".
inline Recorder& AddRecorder(GameObject& g, const std::string& label) {
    auto r = std::make_unique<Recorder>();
    r->label = label;
    Recorder& ref = *r;
    g.AddComponent(std::move(r));
    return ref;
}

} // namespace chiefdom::lifecycle_test
