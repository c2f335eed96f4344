// The shipped game booted in-process: the interface comes up with the start-up screen, which stays
// while the data loads and the stage is built, and is gone within two seconds of game time after the
// hand-over to play (the boot itself adds the ad SDK's start and half a second before the data load).
#include "game/flow/Boot.h"

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"
#include "game/data/TempFiles.h"
#include "game/services/ServiceTestSupport.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopup.h"

#include <gtest/gtest.h>

namespace chiefdom {
namespace {

TEST(BootInterfaceTest, TheStartUpScreenIsGoneWithinTwoSecondsOfTheHandOver) {
    test::ResetServices();
    test::TempDir data;
    {
        World world;
        LogCapture log;
        BootOptions options;
        options.dataDir = data.path().string();
        ASSERT_TRUE(BootGame(world, options));
        UIManager* ui = UIManager::instance();
        ASSERT_NE(ui, nullptr);
        ASSERT_NE(ui->Canvas(), nullptr) << "the game scene has no interface canvas (Prefab/UI/Canvas)";
        UIPopup* popup = ui->PopupUI();
        ASSERT_NE(popup, nullptr);

        const double start = Time::time;
        double handOverAt = -1.0;
        double goneAt = -1.0;
        while (Time::time - start < 6.0 && goneAt < 0.0) {
            world.Step(1.0f / 60.0f);
            const double now = Time::time - start;
            if (handOverAt < 0.0 && log.Contains("GameManager LoadComplete")) handOverAt = now;
            if (!popup->IsLoadingShown(LoadingType::InitLoading)) goneAt = now;
        }
        ASSERT_GE(handOverAt, 0.0) << "the boot never handed over to play";
        ASSERT_GE(goneAt, 0.0) << "the start-up screen never went away";
        EXPECT_GT(goneAt - handOverAt, 1.4); // the stage is built and settles behind the screen
        EXPECT_LE(goneAt - handOverAt, 2.0);

        UIGlobal* global = ui->GlobalUI();
        ASSERT_NE(global, nullptr);
        EXPECT_TRUE(global->gameObject().activeInHierarchy());
        EXPECT_EQ(global->dropItemList.size(), 30u);
    }
    test::ClearServices();
}

} // namespace
} // namespace chiefdom
