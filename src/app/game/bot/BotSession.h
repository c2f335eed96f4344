#pragma once
// The automatic player within a run: `--bot` hands it the controls once the script (if any) is done, and a
// script's `bot` command hands them over for a while. It is made the first time it plays, so a run that never
// asks for it writes no timeline.
#include "game/Script.h"
#include "game/bot/Bot.h"

#include <memory>
#include <string>

namespace chiefdom::bot {

struct SessionOptions {
    bool afterScript = false; // --bot: play once the script ends, until the stage is finished
    std::string dataDir;      // the timeline goes beside the save
    std::uint32_t seed = 0;
    bool progressBar = false;
};

class BotSession {
public:
    // `hooks` are the runner's; the session adds the bot's own to the copy it hands the script.
    BotSession(const ScriptHooks& hooks, SessionOptions options);
    ~BotSession();

    const ScriptHooks& hooks() const { return scriptHooks_; }
    bool afterScript() const { return options_.afterScript; }
    // One frame of play after the script (with --bot).
    void Tick();
    // The bot has finished the stage or got stuck: the run is over.
    bool done() const { return status_ != BotStatus::Playing; }
    // Closes the timeline; a stuck bot makes the exit code 1, with where and why on standard error.
    int Finish(int exitCode);

private:
    std::pair<BotStatus, std::string> Play();

    ScriptHooks botHooks_;
    ScriptHooks scriptHooks_;
    SessionOptions options_;
    std::unique_ptr<Bot> bot_;
    BotStatus status_ = BotStatus::Playing;
    std::string why_;
};

} // namespace chiefdom::bot
