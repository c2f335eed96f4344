// The play screen on the shipped canvas: initialisation, the pooled floating numbers (growth, the clip
// for each direction, texts and sides, placement, fading), the world-anchored panel layer, the meat-full
// marker and the two tutorial hints (the attack hint's dismissal frees the chief).
#include "game/characters/UIPlay.h"

#include "engine/anim/Animation.h"
#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Joystick.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Text.h"
#include "game/characters/HpInfo.h"
#include "game/characters/UIDamageInfo.h"
#include "game/characters/UIPlayerInfo.h"
#include "game/characters/UIRecoveryInfo.h"
#include "game/data/SaveTestSupport.h"
#include "game/flow/GameManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/ui/UIEnemyInfo.h"
#include "game/ui/UIManager.h"
#include "game/ui/UI_PortalInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace chiefdom {
namespace {

// Runs the shipped play screen in a World and checks its labels, hints and panels. A number takes
// the front label of damageInfoUIList or recoveryInfoUIList, plays the clip for its direction and
// goes to the back of its list when that clip's length has passed. Tests therefore fetch the next
// label before the call that uses it, and step the world before they look for its return. HpInfo
// reaches the same screen through the static HpInfo::Ui() table. That table, the joystick, the
// settings store and the time scale are global, so the fixture resets them around each test.
constexpr float kFrame = 1.0f / 60.0f;

AbilityInfo MaxHp(float hp) {
    AbilityInfo info;
    info.maxHp = hp;
    return info;
}

class UIPlayTest : public testing::Test {
protected:
    void SetUp() override {
        Time::timeScale = 1.0f;
        // The stick is shared by the whole process, and a test may end while it is still held.
        MainJoystick().Release();
        // Keeps settings in memory, so a test neither reads nor changes real ones. It is installed
        // before the managers and the screen are made, so they find it in place.
        SetSettingsStore(std::make_unique<MemorySettingsStore>());
        test::LoadedUserDataManager(world);
        // Started before the canvas is instantiated so that it also catches what is logged while
        // the templates load.
        LogCapture capture;
        canvas = Instantiate(Resources::Load("Prefab/UI/Canvas"));
        ASSERT_NE(canvas, nullptr);
        ui = &world.CreateGameObject("UIManager").AddComponent<UIManager>();
        world.CreateGameObject("GameManager").AddComponent<GameManager>();
        gp = &world.CreateGameObject("GamePlayManager").AddComponent<GamePlayManager>();
        play = world.FindObjectOfType<UIPlay>(true);
        if (!play) {
            // The play layer nests the screen's own template.
            Transform* layer = canvas->transform().Find("Canvas/Play");
            ASSERT_NE(layer, nullptr);
            GameObject* screen = Instantiate(Resources::Load("Prefab/UI/Play/UIPlay"), layer);
            ASSERT_NE(screen, nullptr);
            play = screen->GetComponent<UIPlay>();
        }
        ASSERT_NE(play, nullptr);
        // Checked before InitUI, so it speaks only for the loading: the shipped canvas and screen
        // must come up without an error in the log.
        for (const LogLine& line : capture.lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
        play->InitUI();
        // A label counts as active in the hierarchy only if its parents are active too, and the
        // test of texts and sides checks exactly that.
        canvas->transform().Find("Canvas/Play")->gameObject().SetActive(true);
        world.Step(kFrame);
    }
    void TearDown() override {
        MainJoystick().Release();
        // The table is static while the world dies with this fixture, so no callback may stay
        // behind that leads to its screen.
        HpInfo::Ui() = {};
        SetSettingsStore(nullptr);
    }

    void Run(float seconds) { world.Run(seconds, kFrame); }
    int ChildCount(const Ref<GameObject>& parent) const {
        return static_cast<int>(parent->transform().children().size());
    }
    // Both kinds of label hang under damageInfoBase, so the type picks which to count. Hidden
    // labels are visited too, and each activeSelf adds 0 or 1.
    template <class T>
    int ActiveLabels() const {
        int n = 0;
        for (T* label : play->damageInfoBase->GetComponentsInChildren<T>(true)) n += label->gameObject().activeSelf();
        return n;
    }
    // The label that the next number takes.
    UIDamageInfo* NextDamage() const { return play->damageInfoUIList.front().get(); }
    // Needs a pool that is not empty, since front() on an empty container is undefined. The label
    // leaves the list as soon as a number takes it.
    UIRecoveryInfo* NextRecovery() const { return play->recoveryInfoUIList.front().get(); }

    World world;
    GameObject* canvas = nullptr;
    UIManager* ui = nullptr;
    GamePlayManager* gp = nullptr;
    UIPlay* play = nullptr;
};

TEST_F(UIPlayTest, InitialisationHidesTheHintsAndFillsBothPools) {
    // Everything that InitUI has to reset is first put into the opposite state, so the checks
    // below cannot pass by default.
    play->MoveUIOnOff(true);
    play->ReleaseAttackUIOnOff(true);
    play->meatMaxUI->SetActive(true);
    play->tutorialUI->SetActive(true);
    play->battleMsg->text = "Fight!";
    play->playerInfoUI->gameObject().SetActive(true);
    // Held as a Ref, which tests false once the panel is destroyed. A raw pointer could not show
    // that.
    Ref<GameObject> stray(&world.CreateGameObject("StrayPanel", &play->infoBase->transform()));
    // Leaves one label out of its pool, so the reset is also tested with a number still on screen.
    play->ShowDamageUI(false, 5, 0, {10, 10, 10});

    play->InitUI();
    world.Step(kFrame); // the old children go at the end of the frame

    EXPECT_FALSE(play->moveUI->activeSelf());
    EXPECT_FALSE(play->isMoveUI);
    EXPECT_FALSE(play->moveAvoidUI->activeSelf());
    EXPECT_FALSE(play->meatMaxUI->activeSelf());
    EXPECT_FALSE(play->tutorialUI->activeSelf());
    EXPECT_EQ(play->battleMsg->text, "");
    EXPECT_FALSE(play->playerInfoUI->gameObject().activeSelf());
    EXPECT_FALSE(stray);
    EXPECT_EQ(ChildCount(play->infoBase), 0);
    EXPECT_TRUE(play->enemyInfoUIList.empty());
    ASSERT_EQ(play->damageInfoUIList.size(), 30u);
    ASSERT_EQ(play->recoveryInfoUIList.size(), 30u);
    // Both pools share one parent, so 30 + 30 gives 60. If the labels from the fixture's own
    // InitUI had stayed, there would be more.
    EXPECT_EQ(ChildCount(play->damageInfoBase), 60);
    EXPECT_EQ(ActiveLabels<UIDamageInfo>() + ActiveLabels<UIRecoveryInfo>(), 0);
    EXPECT_FALSE(play->debugUI->activeSelf());
}

TEST_F(UIPlayTest, ThirtyOneHitsInOneFrameGrowThePoolByOne) {
    // The pool holds 30 labels: the first 30 calls empty it and the last one has to make another.
    for (int i = 0; i < 31; ++i) play->ShowDamageUI(i % 2 == 0, 10 + i, 0, {100, 200, 20});
    EXPECT_TRUE(play->damageInfoUIList.empty());
    EXPECT_EQ(ActiveLabels<UIDamageInfo>(), 31);
    EXPECT_EQ(play->damageInfoBase->GetComponentsInChildren<UIDamageInfo>(true).size(), 31u);

    Run(1.0f); // longer than the clips
    // The extra label joins the pool when its clip ends and is not destroyed, so the pool stays at
    // the largest number shown at once.
    EXPECT_EQ(play->damageInfoUIList.size(), 31u);
    EXPECT_EQ(ActiveLabels<UIDamageInfo>(), 0);

    // The grown pool serves 31 at once again without making another label.
    for (int i = 0; i < 31; ++i) play->ShowDamageUI(true, 1, 0, {100, 200, 20});
    EXPECT_EQ(play->damageInfoBase->GetComponentsInChildren<UIDamageInfo>(true).size(), 31u);
    // The healing pool grows the same way, on its own.
    for (int i = 0; i < 31; ++i) play->ShowRecoveryUI(true, 1.0f, 0, {100, 200, 20});
    Run(1.0f);
    // The healing list was still at 30 after all those hits, so its 31st label can only come from
    // the healing calls.
    EXPECT_EQ(play->recoveryInfoUIList.size(), 31u);
}

TEST_F(UIPlayTest, TheDirectionPicksTheClip) {
    struct Case {
        int dir;
        const char* clip;
    };
    for (const Case& c : {Case{0, "UI_DamageCenter"}, Case{1, "UI_DamageRight"}, Case{-1, "UI_DamageLeft"}}) {
        SCOPED_TRACE(c.dir);
        // Fetched before the call, because showing the number takes this label off the front of
        // the list.
        UIDamageInfo* damage = NextDamage();
        play->ShowDamageUI(false, 3, c.dir, {50, 50, 10});
        Animation* clips = damage->GetComponent<Animation>();
        ASSERT_NE(clips, nullptr);
        EXPECT_EQ(clips->currentClipName(), c.clip);
        EXPECT_TRUE(clips->IsPlaying(c.clip));
        const float length = clips->GetClip(c.clip)->length;
        // The wait below is the length less 0.1 s, so the clip must be clearly longer than that
        // for the wait to test anything.
        EXPECT_GT(length, 0.3f);

        UIRecoveryInfo* heal = NextRecovery();
        play->ShowRecoveryUI(false, 2.0f, c.dir, {50, 50, 10});
        EXPECT_EQ(heal->GetComponent<Animation>()->currentClipName(), c.clip);

        // Until the clip's length has passed the label stays on screen and out of the pool.
        Run(length - 0.1f);
        EXPECT_TRUE(damage->gameObject().activeSelf());
        // Together with the first wait this ends 0.1 s past the clip, six frames of margin for the
        // return.
        Run(0.2f);
        EXPECT_FALSE(damage->gameObject().activeSelf());
        EXPECT_FALSE(heal->gameObject().activeSelf());
        // Returned labels go to the back, so the next direction is tested on a different label.
        EXPECT_EQ(play->damageInfoUIList.back().get(), damage);
        EXPECT_EQ(play->recoveryInfoUIList.back().get(), heal);
    }
}

TEST_F(UIPlayTest, AnOtherDirectionPlaysNoClipAndReturnsAtOnce) {
    UIDamageInfo* damage = NextDamage();
    play->ShowDamageUI(true, 3, 2, {50, 50, 10});
    EXPECT_EQ(damage->GetComponent<Animation>()->currentClipName(), "");
    // The return happens in a frame step and not inside the call, so even with no clip to wait for
    // the label is still active here.
    EXPECT_TRUE(damage->gameObject().activeSelf());
    world.Step(kFrame);
    EXPECT_FALSE(damage->gameObject().activeSelf());
    EXPECT_EQ(play->damageInfoUIList.back().get(), damage);
}

TEST_F(UIPlayTest, TextsAndSides) {
    struct Case {
        bool damage;
        bool isPlayer;
        float amount;
        const char* text;
    };
    // Damage is shown as a whole number and healing with one decimal. 2.25 is exact in binary and
    // lies halfway, so the expected 2.3 needs halves rounded up, where rounding half to even would
    // give 2.2.
    const Case cases[] = {
        {true, true, 7, "7"},        {true, false, 120, "120"}, {false, true, 1.0f, "1.0"},
        {false, false, 2.25f, "2.3"}, {false, true, 0.75f, "0.8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Text* shown = nullptr;
        Text* hidden = nullptr;
        if (c.damage) {
            UIDamageInfo* label = NextDamage();
            play->ShowDamageUI(c.isPlayer, static_cast<int>(c.amount), 0, {0, 0, 10});
            shown = c.isPlayer ? label->text_DamagePlayer.get() : label->text_DamageEnemy.get();
            hidden = c.isPlayer ? label->text_DamageEnemy.get() : label->text_DamagePlayer.get();
        } else {
            UIRecoveryInfo* label = NextRecovery();
            play->ShowRecoveryUI(c.isPlayer, c.amount, 0, {0, 0, 10});
            shown = c.isPlayer ? label->text_Player.get() : label->text_Enemy.get();
            hidden = c.isPlayer ? label->text_Enemy.get() : label->text_Player.get();
        }
        // Fatal, because both pointers are used below.
        ASSERT_TRUE(shown && hidden);
        EXPECT_TRUE(shown->gameObject().activeInHierarchy());
        EXPECT_FALSE(hidden->gameObject().activeSelf());
        EXPECT_EQ(shown->text, c.text);
        // Both texts receive the number, and only their active state picks the side. A check of
        // the text alone would not notice the wrong side being shown.
        EXPECT_EQ(hidden->text, c.text);
    }
}

TEST_F(UIPlayTest, NumbersSitWhereTheInterfaceCameraSeesTheScreenPointAndFade) {
    Camera* camera = ui->Camera();
    ASSERT_NE(camera, nullptr);
    const Vector3 screenPos{300, 700, 25};
    UIDamageInfo* label = NextDamage();
    play->ShowDamageUI(false, 9, 0, screenPos);
    // Computed with the interface camera itself, so the test holds wherever the canvas puts that
    // camera.
    const Vector3 expected = camera->ScreenToWorldPoint(screenPos);
    const Vector3 at = label->transform().position();
    EXPECT_NEAR(at.x, expected.x, 1e-3f);
    EXPECT_NEAR(at.y, expected.y, 1e-3f);
    EXPECT_NEAR(at.z, expected.z, 1e-3f);

    // The clip floats the body up and fades the label out.
    Transform* body = label->transform().Find("Body");
    ASSERT_NE(body, nullptr);
    // Partway through the clip, late enough for the body to have risen by more than 50 and for the
    // alpha to have dropped below 0.8.
    Run(0.6f);
    EXPECT_GT(body->localPosition().y, 50.0f);
    EXPECT_LT(label->text_DamageEnemy->color.a, 0.8f);
    EXPECT_NEAR(label->transform().position().x, expected.x, 1e-3f); // the placement itself is not animated

    // Reused, it starts opaque again.
    Run(0.5f);
    ASSERT_FALSE(label->gameObject().activeSelf());
    // The label has gone to the back of its list, behind the others. It is taken out and put in
    // front so that the next call uses this very one, whose alpha the clip has lowered. Erasing it
    // first keeps it from being listed twice.
    std::erase_if(play->damageInfoUIList, [label](const Ref<UIDamageInfo>& r) { return r.get() == label; });
    play->damageInfoUIList.insert(play->damageInfoUIList.begin(), Ref<UIDamageInfo>(label));
    play->ShowDamageUI(false, 9, 0, screenPos);
    EXPECT_FLOAT_EQ(label->text_DamageEnemy->color.a, 1.0f);
}

TEST_F(UIPlayTest, NumbersFromBeforeAReinitialisationDoNotRejoinThePool) {
    play->ShowDamageUI(true, 4, 0, {0, 0, 10});
    play->ShowRecoveryUI(true, 4, 0, {0, 0, 10});
    // Rebuilds both pools while two numbers are still playing. One second is longer than their
    // clips, so a late return would have happened by the time of the checks.
    play->InitUI();
    Run(1.0f);
    // 31 here would mean that a label from before the rebuild had joined the new pool.
    EXPECT_EQ(play->damageInfoUIList.size(), 30u);
    EXPECT_EQ(play->recoveryInfoUIList.size(), 30u);
    for (const auto& label : play->damageInfoUIList) EXPECT_TRUE(label);
    EXPECT_EQ(ChildCount(play->damageInfoBase), 60);
}

TEST_F(UIPlayTest, HitsAndHealsReachTheScreenThroughHpInfo) {
    struct Case {
        const char* who;
        // A plain function pointer is enough, since lambdas that capture nothing convert to it.
        void (*init)(HpInfo&);
        bool playerSide;
    };
    const Case cases[] = {
        {"crew", [](HpInfo& hp) { hp.Init_PlayerAi(MaxHp(50), nullptr); }, true},
        {"opponent", [](HpInfo& hp) { hp.Init_Enemy(MaxHp(50), nullptr); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        HpInfo& hp = world.CreateGameObject(c.who).AddComponent<HpInfo>();
        c.init(hp);
        UIDamageInfo* damage = NextDamage();
        hp.TakeDamage(7.9f);
        EXPECT_TRUE(damage->gameObject().activeSelf());
        Text* shown = c.playerSide ? damage->text_DamagePlayer.get() : damage->text_DamageEnemy.get();
        EXPECT_TRUE(shown->gameObject().activeSelf());
        EXPECT_EQ(shown->text, "7");
        // HpInfo picks the direction of a hit at random, so any of the three clips is right. A
        // heal has direction 0 and must play the centre one.
        const std::string clip = damage->GetComponent<Animation>()->currentClipName();
        EXPECT_TRUE(clip == "UI_DamageCenter" || clip == "UI_DamageRight" || clip == "UI_DamageLeft") << clip;

        UIRecoveryInfo* heal = NextRecovery();
        // Comes after the hit on purpose: a heal at full HP shows nothing.
        hp.RecoveryHp(1.0f);
        Text* healed = c.playerSide ? heal->text_Player.get() : heal->text_Enemy.get();
        EXPECT_TRUE(healed->gameObject().activeSelf());
        EXPECT_EQ(healed->text, "1.0");
        EXPECT_EQ(heal->GetComponent<Animation>()->currentClipName(), "UI_DamageCenter");
    }
}

TEST_F(UIPlayTest, TheMoveHintChangesOnlyOnAChange) {
    play->MoveUIOnOff(true);
    EXPECT_TRUE(play->isMoveUI);
    EXPECT_TRUE(play->moveUI->activeSelf());
    // Something else hides the object: a repeated true is not a change, so it stays hidden.
    play->moveUI->SetActive(false);
    play->MoveUIOnOff(true);
    EXPECT_FALSE(play->moveUI->activeSelf());
    // What counts as a change is judged by isMoveUI and not by the object's own state. The flag is
    // still true here, so false is a change, and the next true shows the object again.
    play->MoveUIOnOff(false);
    EXPECT_FALSE(play->isMoveUI);
    EXPECT_FALSE(play->moveUI->activeSelf());
    play->MoveUIOnOff(true);
    EXPECT_TRUE(play->moveUI->activeSelf());
}

TEST_F(UIPlayTest, LettingGoOfTheStickDismissesTheAttackHintAndFreesTheChief) {
    // The attack range raises the flag and the hint together while the player still holds the stick.
    MainJoystick().SetTouched(true);
    MainJoystick().SetDirection({0, 1});
    gp->IsTutorialNoti = true;
    play->ReleaseAttackUIOnOff(true);
    // Time alone does not dismiss the hint: it stays up as long as the stick is held.
    Run(2.0f);
    EXPECT_TRUE(play->moveAvoidUI->activeSelf());
    EXPECT_TRUE(gp->IsTutorialNoti);

    MainJoystick().Release();
    // One frame is enough, because by now the hint has been up for 2 s.
    world.Step(kFrame);
    EXPECT_FALSE(play->moveAvoidUI->activeSelf());
    EXPECT_FALSE(gp->IsTutorialNoti);
}

TEST_F(UIPlayTest, TheAttackHintStaysReadableBeforeItCanBeDismissed) {
    gp->IsTutorialNoti = true;
    play->ReleaseAttackUIOnOff(true); // the stick is not held
    // The stick is free from the start, so only the minimum time keeps the hint up. It is still
    // there at half of that time and gone at one and a half times.
    Run(play->releaseAttackUIMinTime * 0.5f);
    EXPECT_TRUE(play->moveAvoidUI->activeSelf());
    EXPECT_TRUE(gp->IsTutorialNoti);
    Run(play->releaseAttackUIMinTime);
    EXPECT_FALSE(play->moveAvoidUI->activeSelf());
    EXPECT_FALSE(gp->IsTutorialNoti);
}

TEST_F(UIPlayTest, TappingTheAttackHintOrHidingItAlsoFreesTheChief) {
    // The stick stays held, so letting go cannot be what dismisses the hint in either half of this
    // test.
    MainJoystick().SetTouched(true);
    gp->IsTutorialNoti = true;
    play->ReleaseAttackUIOnOff(true);
    Button* button = play->moveAvoidUI->GetComponent<Button>();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(ClickButton(*button));
    EXPECT_FALSE(play->moveAvoidUI->activeSelf());
    EXPECT_FALSE(gp->IsTutorialNoti);

    gp->IsTutorialNoti = true;
    play->ReleaseAttackUIOnOff(true);
    // The flag has to fall together with the hint. While IsTutorialNoti is set the chief cannot
    // move, and with the hint gone nothing would be left on screen to dismiss.
    play->InitUI(); // a stage load drops the hint
    EXPECT_FALSE(gp->IsTutorialNoti);
}

TEST_F(UIPlayTest, TheMeatFullMarkerIsTheAuthoredObjectAndStartsHidden) {
    GameObject* marker = play->MeatMaxUI();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->name, "MeatMaxUI");
    EXPECT_FALSE(marker->activeSelf());
    // Switched on by hand, so that being hidden afterwards is the work of InitUI and not just the
    // authored state.
    marker->SetActive(true);
    play->InitUI();
    EXPECT_FALSE(marker->activeSelf());
}

TEST_F(UIPlayTest, PanelsGoUnderTheInfoLayerAtScaleOne) {
    GameObject* bar = Instantiate(play->EnemyInfoUI());
    ASSERT_NE(bar, nullptr);
    UIEnemyInfo* info = bar->GetComponent<UIEnemyInfo>();
    ASSERT_NE(info, nullptr);
    // A scale other than 1 makes the reset visible; the portal panel below gets 2 for the same
    // reason.
    bar->transform().SetLocalScale({3, 3, 3});
    play->AddEnemyInfoUI(info);
    // Adding the same panel twice must list it once, or a single remove would leave an entry
    // behind.
    play->AddEnemyInfoUI(info);
    EXPECT_EQ(play->enemyInfoUIList.size(), 1u);
    EXPECT_EQ(bar->transform().parent(), &play->infoBase->transform());
    EXPECT_EQ(bar->transform().localScale(), Vector3(1.0f));

    // Removing only takes the panel off the list. It neither destroys nor reparents it, so that is
    // left to whoever owns the panel.
    play->RemoveEnemyInfoUI(info);
    EXPECT_TRUE(play->enemyInfoUIList.empty());
    EXPECT_EQ(bar->transform().parent(), &play->infoBase->transform()); // left where it is
    play->RemoveEnemyInfoUI(info);                                     // not listed: nothing

    GameObject& portalObject = world.CreateGameObject("PortalInfo");
    portalObject.transform().SetLocalScale({2, 2, 2});
    play->SetPortalInfoUI(&portalObject.AddComponent<UI_PortalInfo>());
    EXPECT_EQ(portalObject.transform().parent(), &play->infoBase->transform());
    EXPECT_EQ(portalObject.transform().localScale(), Vector3(1.0f));
}

// Compares addresses, so it must be the same object: what a test sets on MainJoystick() is what
// users of the screen read.
TEST_F(UIPlayTest, TheJoystickIsTheSharedStick) { EXPECT_EQ(play->Joystick(), &MainJoystick()); }

// Works without the fixture, because it needs a bare UIPlay whose template references are all
// unset.
TEST(UIPlayTemplates, MissingNumberTemplatesAreReportedOnce) {
    SetSettingsStore(std::make_unique<MemorySettingsStore>());
    {
        // The inner scope destroys the world while the memory store is still installed; the store
        // is removed only after that.
        World world;
        UIPlay& play = world.CreateGameObject("Play").AddComponent<UIPlay>();
        LogCapture capture;
        play.InitUI();
        EXPECT_TRUE(play.damageInfoUIList.empty());
        int errors = 0;
        for (const LogLine& line : capture.lines()) errors += line.level == LogLevel::Error;
        // One error for each of the two missing templates, not one for each of the 30 labels that
        // a pool would have made.
        EXPECT_EQ(errors, 2);
        EXPECT_TRUE(capture.Contains("damageInfoUI"));
        EXPECT_TRUE(capture.Contains("recoveryInfoUI"));
        play.ShowDamageUI(true, 1, 0, {0, 0, 1}); // nothing to show it with: no crash, no object
        EXPECT_EQ(play.transform().children().size(), 0u);
        // Emptied before the scope ends, since the static table would otherwise outlive the screen
        // in this world.
        HpInfo::Ui() = {};
    }
    SetSettingsStore(nullptr);
}

} // namespace
} // namespace chiefdom
