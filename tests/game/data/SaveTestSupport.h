#pragma once
// Helpers for the save-store tests: a settings store that a test can watch or interrupt, and a manager set up
// the way the game scene has it.
#include "engine/core/World.h"
#include "engine/platform/SettingsStore.h"
#include "game/data/AES256Cipher.h"
#include "game/data/UserDataManager.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace chiefdom::test {

// Hands every call to another store and records the keys read and written. A scope opened on this store opens
// one on the inner store with its first write, so grouped writes stay grouped underneath.
class SpyStore final : public SettingsStore {
public:
    explicit SpyStore(std::unique_ptr<SettingsStore> inner) : inner_(std::move(inner)) {}

    mutable std::vector<std::string> reads;
    std::vector<std::string> writes;
    // Runs before a write reaches the inner store (a test may end the process here).
    std::function<void(std::string_view key)> beforeWrite;

    SettingsStore& inner() { return *inner_; }

    std::string GetString(std::string_view key, std::string_view defaultValue = "") const override {
        reads.emplace_back(key);
        return inner_->GetString(key, defaultValue);
    }
    bool SetString(std::string_view key, std::string_view value) override {
        writes.emplace_back(key);
        if (beforeWrite) beforeWrite(key);
        JoinScope();
        return inner_->SetString(key, value);
    }
    bool HasKey(std::string_view key) const override { return inner_->HasKey(key); }
    bool DeleteKey(std::string_view key) override {
        JoinScope();
        return inner_->DeleteKey(key);
    }
    bool DeleteAll() override {
        JoinScope();
        return inner_->DeleteAll();
    }
    std::vector<std::string> Keys() const override { return inner_->Keys(); }

protected:
    bool CommitScope() override {
        if (!scope_) return true;
        const bool ok = scope_->Commit();
        scope_.reset();
        return ok;
    }

private:
    void JoinScope() {
        if (InTransaction() && !scope_) scope_.emplace(inner_->BeginTransaction());
    }

    std::unique_ptr<SettingsStore> inner_;
    std::optional<Transaction> scope_;
};

// The manager on its own scene object, as the game scene carries it (not loaded yet).
inline UserDataManager& AddUserDataManager(World& world) {
    return world.CreateGameObject("UserDataManager").AddComponent<UserDataManager>();
}

inline UserDataManager& LoadedUserDataManager(World& world) {
    UserDataManager& user = AddUserDataManager(world);
    user.Load(nullptr);
    return user;
}

inline std::string DecryptWallet(const SettingsStore& store) {
    return AES256Cipher::TryDecrypt(store.GetString("GameData"), DefaultSaveKey()).value_or("<undecodable>");
}

inline std::string EncryptWallet(std::string_view json) {
    return AES256Cipher::TryEncrypt(json, DefaultSaveKey()).value();
}

} // namespace chiefdom::test
