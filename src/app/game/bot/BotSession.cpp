/*
 * Play is the one way the bot gets its turn: a script reaches it through the botTick hook, and
 * Tick reaches it each frame until done. It makes the bot on its first call and stores any result
 * that ends play, which done and Finish read later.
 */
#include "game/bot/BotSession.h"

#include <filesystem>
#include <iostream>

namespace chiefdom::bot {

BotSession::BotSession(const ScriptHooks& hooks, SessionOptions options)
    : botHooks_(hooks), scriptHooks_(hooks), options_(std::move(options)) {
    // The bot's own hooks carry no botTick, so it cannot call itself. The script's copy captures
    // this, so the session must outlive it.
    botHooks_.botTick = nullptr;
    scriptHooks_.botTick = [this] { return Play(); };
}

BotSession::~BotSession() = default;

std::pair<BotStatus, std::string> BotSession::Play() {
    if (!bot_) {
        BotOptions o;
        o.timelinePath = options_.dataDir.empty() ? std::string()
                                                  : (std::filesystem::path(options_.dataDir) / "timeline.csv").string();
        o.seed = options_.seed;
        o.progressBar = options_.progressBar;
        bot_ = std::make_unique<Bot>(botHooks_, o);
    }
    auto result = bot_->Tick();
    if (result.first != BotStatus::Playing) {
        status_ = result.first;
        why_ = result.second;
    }
    return result;
}

void BotSession::Tick() {
    if (!done()) Play();
}

int BotSession::Finish(int exitCode) {
    if (bot_) bot_->End();
    if (status_ == BotStatus::Stuck) {
        std::cerr << "bot: stuck: " << why_ << "\n";
        return exitCode == 0 ? 1 : exitCode;
    }
    return exitCode;
}

} // namespace chiefdom::bot
