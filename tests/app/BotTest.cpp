// The automatic player's hands and its stuck check, on a screen made by hand: it moves the joystick toward what
// it goes for, presses buttons once, ends when the stage is done, and says where and why when two minutes pass
// without anything moving on.
#include "game/bot/Bot.h"

#include "engine/platform/Joystick.h"
#include "engine/time/Time.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace chiefdom::bot {
namespace {

using ojson = nlohmann::ordered_json;

// A stage the test plays instead of the game: the screen is a dump it edits, the chief walks where the stick
// points at 5 units a second.
struct FakeGame {
    ojson screen = {
        {"wallet", {{"gold", 0}, {"teeth", 0}}},
        {"chief", {{"position", {0.0, 0.0, 10.0}}, {"hp", 100}, {"maxHp", 100}, {"damage", 10}, {"carry", 5}, {"meat", 0}}},
        {"sites", ojson::array()},
        {"areas", {{{"areaNo", 1}, {"open", true}}, {{"areaNo", 2}, {"open", false}}}},
        {"flags", {{"startPlay", true}}},
        {"tribes", {{{"areaNo", 2}, {"id", 1}, {"alive", 5}, {"total", 5}}}},
        {"ads", {{"showing", nullptr}}}};
    std::vector<std::string> clicks;
    Vector3 chief{0.0f, 0.0f, 10.0f};

    ScriptHooks Hooks() {
        ScriptHooks h;
        h.dumpState = [this] {
            ojson s = screen;
            s["time"] = Time::time;
            s["chief"]["position"] = {chief.x, chief.y, chief.z};
            return s;
        };
        h.chiefPosition = [this] { return std::optional<Vector3>(chief); };
        h.resolveTarget = [](const std::string& t) -> std::optional<std::pair<Vector3, float>> {
            if (t == "tribe:2:1") return std::make_pair(Vector3(0.0f, 0.0f, 70.0f), 3.0f);
            return std::nullopt;
        };
        h.click = [this](const std::string& path) {
            clicks.push_back(path);
            return true;
        };
        return h;
    }

    // One frame: the bot acts, then the chief walks as the stick says.
    void Frame(Bot& bot, std::pair<BotStatus, std::string>& status) {
        status = bot.Tick();
        Joystick& js = MainJoystick();
        if (js.IsTouched()) {
            const Vector2 d = js.Direction();
            chief += Vector3(d.x, 0.0f, d.y) * (5.0f / 60.0f);
        }
        Time::time += 1.0 / 60.0;
    }
};

class BotTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        MainJoystick().Release();
    }
    void TearDown() override {
        Time::Reset();
        MainJoystick().Release();
    }
};

TEST_F(BotTest, WalksToTheCampAlongTheStickAndStopsWithinReach) {
    FakeGame game;
    Bot bot(game.Hooks(), {});
    std::pair<BotStatus, std::string> status;
    for (int i = 0; i < 60 * 5; ++i) game.Frame(bot, status);
    EXPECT_EQ(bot.decision().task, Task::Fight);
    EXPECT_TRUE(MainJoystick().IsTouched());
    EXPECT_NEAR(MainJoystick().Direction().y, 1.0f, 1e-4f) << "straight up the screen, toward +z";
    EXPECT_NEAR(game.chief.z, 10.0f + 5.0f * 5.0f, 0.5f);
    for (int i = 0; i < 60 * 10; ++i) game.Frame(bot, status);
    EXPECT_FALSE(MainJoystick().IsTouched()) << "within the camp's reach the chief stands to fight";
    EXPECT_LE(std::abs(game.chief.z - 70.0f), 3.0f);
    EXPECT_EQ(status.first, BotStatus::Playing);
}

TEST_F(BotTest, PressesAButtonOnceForEachTimeItDecidesTo) {
    FakeGame game;
    game.screen["ads"]["showing"] = {{"format", "INTER"}, {"closeAllowed", true}};
    Bot bot(game.Hooks(), {});
    std::pair<BotStatus, std::string> status;
    for (int i = 0; i < 6; ++i) game.Frame(bot, status);
    ASSERT_EQ(game.clicks.size(), 1u) << "one press, not one a frame";
    EXPECT_EQ(game.clicks[0], Controls::AdClose());
    EXPECT_FALSE(MainJoystick().IsTouched());
}

TEST_F(BotTest, SaysWhereAndWhyAfterTwoMinutesWithoutProgressAndStops) {
    FakeGame game;
    game.screen["tribes"] = ojson::array(); // nothing to fight, hunt or buy: the bot can only wait
    Bot bot(game.Hooks(), {});
    std::pair<BotStatus, std::string> status;
    int frames = 0;
    while (status.first == BotStatus::Playing && frames < 60 * 200) {
        game.Frame(bot, status);
        ++frames;
    }
    ASSERT_EQ(status.first, BotStatus::Stuck);
    EXPECT_NEAR(frames / 60.0, 120.0, 1.0);
    for (const char* part : {"no progress for 120 s", "at (0.0, 10.0)", "areas 1/2 open", "wait (nothing to do)"})
        EXPECT_NE(status.second.find(part), std::string::npos) << part << " in: " << status.second;
    ASSERT_FALSE(bot.timeline().rows().empty());
    EXPECT_EQ(bot.timeline().rows().back().event, "stuck");
    EXPECT_EQ(bot.timeline().rows().back().detail, status.second);
    EXPECT_EQ(bot.Tick().first, BotStatus::Stuck) << "it stays stopped";
}

TEST_F(BotTest, FinishesOnceEveryAreaIsOpenAndNoCampStands) {
    FakeGame game;
    Bot bot(game.Hooks(), {});
    std::pair<BotStatus, std::string> status;
    for (int i = 0; i < 30; ++i) game.Frame(bot, status);
    EXPECT_EQ(status.first, BotStatus::Playing);
    game.screen["areas"][1]["open"] = true;
    game.screen["tribes"] = ojson::array();
    for (int i = 0; i < 30; ++i) game.Frame(bot, status);
    EXPECT_EQ(status.first, BotStatus::Finished);
    EXPECT_EQ(bot.timeline().rows().back().event, "finish");
}

} // namespace
} // namespace chiefdom::bot
