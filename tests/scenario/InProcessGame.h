#pragma once
// The shipped game booted inside the test process on a prepared data folder, for scenarios that need to
// look at live objects between frames.
#include "scenario/Harness.h"

#include "engine/core/World.h"
#include "engine/platform/Joystick.h"
#include "engine/platform/Random.h"
#include "engine/platform/SettingsStore.h"
#include "game/characters/Player.h"
#include "game/data/AES256Cipher.h"
#include "game/data/UserDataManager.h"
#include "game/flow/Boot.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/stage/Stage.h"
#include "game/stage/StageBuild.h"

#include <functional>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace chiefdom::scenario {

class InProcessGame {
public:
    static constexpr float kFrame = 1.0f / 60.0f;

    // What a scenario may set before the game boots.
    struct Options {
        std::string services;                // services.json of the data folder (the simulated ad network), or none
        std::function<void()> eachBootFrame; // called after every frame until play starts
        std::optional<std::uint32_t> seed;  // the game's random numbers, so a scenario plays the same each run
    };

    explicit InProcessGame(const std::map<std::string, std::string>& records) : InProcessGame(records, Options{}) {}
    InProcessGame(const std::map<std::string, std::string>& records, const Options& options) {
        {
            auto store = OpenSettingsStore(dir_.str());
            for (const auto& [key, value] : records)
                store->SetString(key, key == "GameData" ? *AES256Cipher::TryEncrypt(value, SaveKey()) : value);
        }
        if (!options.services.empty()) WriteFile(dir_.path() / "services.json", options.services);
        if (options.seed) Random::InitState(*options.seed);
        SetSettingsStore(OpenSettingsStore(dir_.str()));
        world_ = std::make_unique<World>();
        BootOptions boot;
        boot.dataDir = dir_.str();
        booted_ = BootGame(*world_, boot);
        for (int i = 0; booted_ && i < 60 * 10 && !Started(); ++i) {
            world_->Step(kFrame);
            if (options.eachBootFrame) options.eachBootFrame();
        }
    }
    ~InProcessGame() {
        MainJoystick().Release();
        world_.reset();
        SetSettingsStore(nullptr);
    }
    InProcessGame(const InProcessGame&) = delete;
    InProcessGame& operator=(const InProcessGame&) = delete;

    // The stored records as the constructor takes them (the wallet decrypted): a restart is a new game on them.
    std::map<std::string, std::string> Records() const {
        std::map<std::string, std::string> out;
        SettingsStore& store = Settings();
        for (const std::string& key : store.Keys()) {
            std::string value = store.GetString(key);
            if (key == "GameData")
                if (auto plain = AES256Cipher::TryDecrypt(value, SaveKey())) value = *plain;
            out[key] = value;
        }
        return out;
    }

    bool Started() const {
        return GamePlayManager::IsInstance() && GamePlayManager::instance()->IsStartPlay() && Chief();
    }
    World& world() { return *world_; }
    const World& world() const { return *world_; }
    Player* Chief() const { return GamePlayManager::IsInstance() ? GamePlayManager::instance()->Player() : nullptr; }
    UserDataManager& Save() { return *UserDataManager::instance(); }
    StageBuild* Site(int areaNo, int id, BuildType type) const {
        Stage* stage = StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr;
        return stage ? stage->GetStagBuild(areaNo, id, type) : nullptr;
    }
    void Step(const std::function<void()>& eachFrame = {}) {
        world_->Step(kFrame);
        if (eachFrame) eachFrame();
    }
    void Run(float seconds, const std::function<void()>& eachFrame = {}) {
        for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5f); ++i) Step(eachFrame);
    }
    // Steers the joystick straight at the (possibly moving) point until the chief is within `reach`, then
    // lets go.
    bool WalkTo(const std::function<Vector3()>& target, float reach, float timeout,
                const std::function<void()>& eachFrame = {}) {
        for (float t = 0.0f; t < timeout; t += kFrame) {
            Vector3 d = target() - Chief()->transform().position();
            d.y = 0.0f;
            if (glm::length(d) <= reach) {
                MainJoystick().Release();
                return true;
            }
            d = glm::normalize(d);
            MainJoystick().SetTouched(true);
            MainJoystick().SetDirection(Vector2(d.x, d.z));
            Step(eachFrame);
        }
        MainJoystick().Release();
        return false;
    }
    bool WalkTo(const Vector3& target, float reach, float timeout = 15.0f, const std::function<void()>& eachFrame = {}) {
        return WalkTo([target] { return target; }, reach, timeout, eachFrame);
    }

private:
    TempDir dir_;
    std::unique_ptr<World> world_;
    bool booted_ = false;
};

} // namespace chiefdom::scenario
