// The shipped stage in the window, as a player sees it: the chief stands clear of every building at its
// stand point, the next site's plate is on screen from the start, a payment fills the plate while the
// counter reads the wallet, a finished site bursts, and in a camp's battle and a dinosaur fight the fighters
// and their bars are framed. The pictures are written next to the test's save.
#include "render/NeedDisplay.h"
#include "scenario/InProcessGame.h"
#include "scenario/DinoScenarioSupport.h"
#include "scenario/SaveFixture.h"

#include "engine/anim/ParticleSystem.h"
#include "engine/core/World.h"
#include "engine/platform/Audio.h"
#include "engine/ui/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Renderers.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/characters/CameraController.h"
#include "game/characters/EffectManager.h"
#include "game/characters/HpInfo.h"
#include "game/characters/UIPlayerInfo.h"
#include "game/opponents/Enemy.h"
#include "game/stage/BuildRange.h"
#include "game/stage/StageTribe.h"
#include "game/ui/NextGoalGuide.h"
#include "game/ui/TargetIndicator.h"
#include "game/ui/UIEnemyInfo.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UIManager.h"
#include "render/GameWindow.h"
#include "render/Meshes.h"
#include "render/Png.h"
#include "render/SceneRenderer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <array>
#include <limits>
#include <optional>

using namespace chiefdom;
using namespace chiefdom::scenario;
using nlohmann::json;

namespace {

constexpr int kWidth = 540, kHeight = 960;

struct Box {
    glm::mat4 model; // the shape's unit bounds to the world
    glm::vec3 min, max;
};

Box BoxOf(const ShapeRenderer& shape) {
    const MeshBounds b = ShapeBounds(static_cast<MeshShape>(static_cast<int>(shape.shape)));
    return {shape.ShapeToWorldMatrix(), b.min, b.max};
}

std::array<glm::vec3, 8> Corners(const Box& b) {
    std::array<glm::vec3, 8> out{};
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 local{i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z};
        out[static_cast<size_t>(i)] = glm::vec3(b.model * glm::vec4(local, 1.0f));
    }
    return out;
}

// Whether the segment from `from` to `to` passes through the box (slabs in the box's own frame).
bool SegmentHits(const Box& box, const glm::vec3& from, const glm::vec3& to) {
    const glm::mat4 inv = glm::inverse(box.model);
    const glm::vec3 a = glm::vec3(inv * glm::vec4(from, 1.0f)), d = glm::vec3(inv * glm::vec4(to, 1.0f)) - a;
    float t0 = 0.0f, t1 = 1.0f;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(d[k]) < 1e-7f) {
            if (a[k] < box.min[k] || a[k] > box.max[k]) return false;
            continue;
        }
        float ta = (box.min[k] - a[k]) / d[k], tb = (box.max[k] - a[k]) / d[k];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return t1 > 0.0f && t0 < 0.999f;
}

std::vector<ShapeRenderer*> ShapesUnder(GameObject& root) {
    std::vector<ShapeRenderer*> out;
    for (ShapeRenderer* s : root.GetComponentsInChildren<ShapeRenderer>(false))
        if (s->isActiveAndEnabled()) out.push_back(s);
    return out;
}

json WithSites(json records, const std::vector<std::tuple<int, int, BuildType>>& unlocked,
               const std::vector<std::tuple<int, int, BuildType>>& built) {
    json u = json::array(), b = json::array();
    for (auto [a, i, t] : unlocked) u.push_back(SiteKey(a, i, t));
    for (auto [a, i, t] : built) b.push_back(SiteKey(a, i, t));
    records["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", u}}.dump();
    if (!built.empty()) records["BuildingData"] = json{{"AreaBuildingDatas", b}}.dump();
    return records;
}

std::map<std::string, std::string> Records(const json& j) {
    std::map<std::string, std::string> out;
    for (auto& [k, v] : j.items()) out[k] = v.get<std::string>();
    return out;
}

// The window first (it sets the screen size the cameras use), then the shipped game on a prepared save.
class StageLook : public testing::Test {
protected:
    void Boot(const std::map<std::string, std::string>& records, std::optional<std::uint32_t> seed = std::nullopt) {
        WindowOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.hidden = true;
        o.vsync = false;
        ASSERT_TRUE(window.Open(o));
        SetAudioService(nullptr); // a fresh silent service counts this game's cues
        InProcessGame::Options options;
        options.seed = seed;
        game = std::make_unique<DinoGame>(records, options);
        ASSERT_TRUE(game->Started());
    }
    void TearDown() override {
        game.reset();
        window.Close();
    }
    World& world() { return game->world(); }
    Camera& camera() { return *Camera::main(world()); }
    // Lets the camera settle (it eases a share of the gap each frame).
    void Settle(float seconds = 2.0f) { game->Run(seconds); }
    std::string Shoot(const std::string& name) {
        window.Render(world());
        // CHIEFDOM_SHOT_DIR keeps the pictures for a look.
        const char* keep = std::getenv("CHIEFDOM_SHOT_DIR");
        const std::string path = ((keep && *keep) ? std::filesystem::path(keep) : dir_.path()) / (name + ".png");
        EXPECT_TRUE(window.SavePng(path));
        EXPECT_TRUE(window.ReadPixels(pixels, w, h));
        return path;
    }
    // A pixel of the last picture; (x, y) in screen pixels with y up.
    glm::ivec3 Pixel(int x, int y) const {
        const size_t i = (static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4u;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    glm::vec3 Screen(const glm::vec3& p) { return camera().WorldToScreenPoint(p); }
    bool OnScreen(const glm::vec3& s, float margin = 0.0f) const {
        return s.z > 0.0f && s.x >= margin && s.x <= kWidth - margin && s.y >= margin && s.y <= kHeight - margin;
    }
    Text* GoldCounter() {
        UIGlobal* g = UIManager::IsInstance() ? UIManager::instance()->GlobalUI() : nullptr;
        return g ? g->text_GoldAmount.get() : nullptr;
    }
    Vector3 StandPoint(StageBuild& site) { return site.BuildRange()->transform().position(); }

    // Every corner of the chief's shapes is on screen, away from the counters' band at the top, and the
    // line of sight to it passes through no shape of any finished building.
    void ExpectChiefClear(const std::string& where) {
        Player* chief = game->Chief();
        ASSERT_NE(chief, nullptr);
        std::vector<Box> buildings;
        for (const Ref<StageBuild>& r : StageManager::instance()->CurrentStage()->stageBuildList)
            if (StageBuild* s = r.get(); s && s->building && s->building->activeInHierarchy())
                for (ShapeRenderer* shape : ShapesUnder(*s->building.get())) buildings.push_back(BoxOf(*shape));
        const glm::vec3 eye = camera().transform().position();
        const std::vector<ShapeRenderer*> body = ShapesUnder(chief->gameObject());
        ASSERT_FALSE(body.empty());
        for (ShapeRenderer* part : body)
            for (const glm::vec3& c : Corners(BoxOf(*part))) {
                const glm::vec3 s = Screen(c);
                EXPECT_TRUE(OnScreen(s) && s.y < kHeight - 110.0f)
                    << where << ": the chief's " << part->gameObject().name << " is off screen at (" << s.x << ", " << s.y << ")";
                for (const Box& b : buildings)
                    if (SegmentHits(b, eye, c)) {
                        ADD_FAILURE() << where << ": a building hides the chief's " << part->gameObject().name;
                        return;
                    }
            }
    }

    // The middle of an interface object's rectangle on the screen.
    glm::vec3 UiScreen(GameObject& g) {
        RectTransform* rect = g.GetComponent<RectTransform>();
        Camera* ui = UIManager::instance()->Camera();
        if (!rect || !ui) return glm::vec3(-1.0f);
        glm::vec3 sum(0.0f);
        for (const Vector3& c : rect->GetWorldCorners()) sum += ui->WorldToScreenPoint(c);
        return sum / 4.0f;
    }
    // A bar on screen just above its owner's feet point, not off to a side.
    void ExpectAbove(const std::string& what, const glm::vec3& owner, GameObject& bar) {
        const glm::vec3 b = UiScreen(bar);
        EXPECT_TRUE(OnScreen(b)) << what << "'s bar is off screen at (" << b.x << ", " << b.y << ")";
        EXPECT_GT(b.y, owner.y + 15.0f) << what << "'s bar is not above it";
        EXPECT_LT(b.y, owner.y + 160.0f) << what << "'s bar floats far above it";
        EXPECT_LT(std::fabs(b.x - owner.x), 40.0f) << what << "'s bar is off to a side";
    }
    // A creature on screen; its bar, while shown (it shows while the creature is being hurt), above it.
    // True when the bar is shown.
    bool ExpectFramedWithBar(const std::string& what, const Transform& body, const UIEnemyInfo* bar) {
        const glm::vec3 s = Screen(body.position());
        EXPECT_TRUE(OnScreen(s, 10.0f) && s.y < kHeight - 110.0f) << what << " is off screen at (" << s.x << ", " << s.y << ")";
        if (!bar || !bar->info || !bar->info->activeInHierarchy() || !bar->hp) return false;
        ExpectAbove(what, s, bar->hp->gameObject());
        return true;
    }
    // Where the camera sits from the chief.
    Vector3 CameraOffset() { return camera().transform().position() - game->Chief()->transform().position(); }

    std::unique_ptr<DinoGame> game;
    GameWindow window;
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;

private:
    TempDir dir_;
};

TEST_F(StageLook, TheChiefStandsClearOfEveryFinishedBuilding) {
    REQUIRE_DISPLAY();
    const std::vector<std::tuple<int, int, BuildType>> all = {
        {1, 1, BuildType::House}, {1, 1, BuildType::SpearHouse}, {1, 1, BuildType::Forge},
        {2, 1, BuildType::AxeHouse}, {2, 1, BuildType::House}, {3, 1, BuildType::RideHouse}};
    Boot(Records(WithSites(json(AfterTutorial(0)), all, all)));
    for (auto [areaNo, id, type] : all) {
        StageBuild* site = game->Site(areaNo, id, type);
        ASSERT_NE(site, nullptr);
        ASSERT_TRUE(site->IsBuild());
        const std::string where = fmt::format("{} ({},{})", EnumName(type), areaNo, id);
        // The stand point lies outside every part of the building.
        const Vector3 stand = StandPoint(*site);
        for (ShapeRenderer* part : ShapesUnder(*site->building.get())) {
            const Box b = BoxOf(*part);
            const glm::vec3 local = glm::vec3(glm::inverse(b.model) * glm::vec4(stand + Vector3(0, 1, 0), 1.0f));
            EXPECT_FALSE(glm::all(glm::greaterThanEqual(local, b.min)) && glm::all(glm::lessThanEqual(local, b.max)))
                << where << ": the stand point is inside " << part->gameObject().name;
        }
        game->Chief()->transform().SetPosition(stand);
        Settle();
        EXPECT_EQ(GamePlayManager::instance()->stageBuild.get(), site) << where << ": the stand point is not in the range";
        ExpectChiefClear(where);
    }
    Shoot("stand-forge");
}

TEST_F(StageLook, FromTheStartTheNextPlateAndTheWalletShow) {
    REQUIRE_DISPLAY();
    Boot(Records(WithSites(json(AfterTutorial(25)), {{1, 1, BuildType::House}}, {})));
    Settle();
    StageBuild* house = game->Site(1, 1, BuildType::House);
    ASSERT_NE(house, nullptr);
    ASSERT_TRUE(house->m_BuildInfo->activeInHierarchy());
    Shoot("start");
    // The plate's icon, count and bar are on screen below the counters, and the coin is drawn there.
    for (GameObject* g : {&house->sprite_BuildPrice->gameObject(), &house->text_RequireCount->gameObject(),
                          &house->sprite_BuildFill->gameObject()}) {
        const glm::vec3 s = Screen(g->transform().position());
        EXPECT_TRUE(OnScreen(s, 20.0f) && s.y < kHeight - 110.0f) << g->name << " at (" << s.x << ", " << s.y << ")";
    }
    const glm::vec3 icon = Screen(house->sprite_BuildPrice->transform().position());
    const glm::ivec3 c = Pixel(static_cast<int>(icon.x), static_cast<int>(icon.y));
    EXPECT_TRUE(c.x > 130 && c.y > 100 && c.x > c.z + 70) << "no coin at the plate's icon: " << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(house->text_RequireCount->text, "30");
    EXPECT_FLOAT_EQ(house->sprite_BuildFill->fillAmount, 0.0f);
    ExpectChiefClear("start");
    ASSERT_NE(GoldCounter(), nullptr);
    EXPECT_EQ(GoldCounter()->text, "25");
}

TEST_F(StageLook, APaymentFillsThePlateAndTheCounterRollsToTheWallet) {
    REQUIRE_DISPLAY();
    Boot(Records(WithSites(json(AfterTutorial(25)), {{1, 1, BuildType::House}}, {})));
    StageBuild* house = game->Site(1, 1, BuildType::House);
    ASSERT_TRUE(game->WalkTo(StandPoint(*house), 0.8f));
    for (int i = 0; i < 600 && house->CurrentBuildRequireCount() < 12; ++i) game->Step();
    ASSERT_GE(house->CurrentBuildRequireCount(), 12);
    Shoot("payment");
    const int paid = house->CurrentBuildRequireCount();
    EXPECT_EQ(house->text_RequireCount->text, std::to_string(30 - paid));
    EXPECT_NEAR(house->sprite_BuildFill->fillAmount, paid / 30.0f, 1e-4f);
    // The counter rolls down while coins fly, never below the wallet.
    ASSERT_NE(GoldCounter(), nullptr);
    EXPECT_GE(std::stoi(GoldCounter()->text), game->Save().Gold());
    ExpectChiefClear("payment");
    game->Run(3.0f); // the wallet runs dry at 25 coins; the count rolls to it
    EXPECT_EQ(game->Save().Gold(), 0);
    EXPECT_EQ(house->text_RequireCount->text, "5");
    ASSERT_NE(SilentAudioService(), nullptr);
    EXPECT_EQ(SilentAudioService()->Count("pay"), 25) << "every coin paid sounds";
    EXPECT_EQ(GoldCounter()->text, std::to_string(game->Save().Gold()));
}

TEST_F(StageLook, AFinishedSiteBurstsAndStandsWhereThePlateWas) {
    REQUIRE_DISPLAY();
    Boot(Records(WithSites(json(AfterTutorial(45)), {{1, 1, BuildType::House}}, {})));
    StageBuild* house = game->Site(1, 1, BuildType::House);
    ASSERT_TRUE(game->WalkTo(StandPoint(*house), 0.8f));
    for (int i = 0; i < 900 && !house->IsBuild(); ++i) game->Step();
    ASSERT_TRUE(house->IsBuild());
    game->Run(0.3f);
    // The burst plays over the building.
    bool bursting = false;
    for (ParticleSystem* p : world().FindObjectsOfType<ParticleSystem>())
        if (p->gameObject().transform().parent() && p->transform().parent()->GetComponent<Effect>() &&
            p->transform().parent()->GetComponent<Effect>()->effectType == EffectType::Build && !p->particles().empty())
            bursting = true;
    EXPECT_TRUE(bursting) << "no build burst is playing";
    ASSERT_NE(SilentAudioService(), nullptr);
    EXPECT_EQ(SilentAudioService()->Count("build"), 1);
    Shoot("completed");
    EXPECT_FALSE(house->m_BuildInfo->activeInHierarchy()) << "the plate stays over a finished building";
    EXPECT_TRUE(house->building->activeInHierarchy());
    // The spear house's unlock visit flies the camera away and back.
    CameraController* cam = camera().GetComponent<CameraController>();
    StageBuild* spear = game->Site(1, 1, BuildType::SpearHouse);
    for (int i = 0; i < 60 * 20 && !(spear->StateName() == "unlocked" && cam->CameraType() == chiefdom::CameraType::Stop); ++i)
        game->Step();
    ASSERT_EQ(cam->CameraType(), chiefdom::CameraType::Stop);
    EXPECT_EQ(SilentAudioService()->Count("unlock"), 1) << "the spear house's opening sounds once";
    game->Run(2.0f);
    ExpectChiefClear("completed");
    EXPECT_EQ(GoldCounter()->text, std::to_string(game->Save().Gold()));
    EXPECT_EQ(game->Save().Gold(), 15);
}

TEST_F(StageLook, InACampsBattleTheCameraDrawsBackOnTheChiefHisCrewAndTheWarriorsWithTheirBars) {
    REQUIRE_DISPLAY();
    // The tutorial is over and camp 1-1 stands; the tutorial's three spear crew are with the chief.
    auto save = AfterTutorial(0);
    save.erase("TribeData");
    save.erase("TribeOpenData");
    save["CrewData"] = json{{"axeCrewCount", 0}, {"spearCrewCount", 3}, {"rideCrewCount", 0}}.dump();
    Boot(save, 8);
    StageTribe* camp = nullptr;
    for (StageTribe* t : world().FindObjectsOfType<StageTribe>())
        if (t->TribeInfo().areaNo == 1 && t->TribeInfo().id == 1) camp = t;
    ASSERT_NE(camp, nullptr);
    ASSERT_TRUE(game->WalkTo(camp->Centre(), 3.0f, 30.0f));
    Stage& stage = *StageManager::instance()->CurrentStage();
    ASSERT_TRUE(stage.IsTribeBattle);
    // The warriors close in and the first blows fall; a spear thrown at a warrior on the move may miss, so the
    // picture waits for the first that lands.
    game->Run(1.5f);
    auto anyHurt = [&] {
        for (Enemy* e : camp->Warriors())
            if (!e->IsDie && e->hpInfo && e->hpInfo->currentHp < e->hpInfo->maxHp) return true;
        return false;
    };
    for (float waited = 0.0f; waited < 5.0f && !anyHurt(); waited += 0.25f) game->Run(0.25f);
    Shoot("battle");

    CameraController* cam = camera().GetComponent<CameraController>();
    EXPECT_LT(glm::length(CameraOffset() - (cam->cameraInfo_Move.distance + cam->battleAddPos)), 0.5f)
        << "the camera is not drawn back for the battle";
    ExpectChiefClear("battle");
    int warriors = 0, bars = 0;
    for (Enemy* e : camp->Warriors())
        if (!e->IsDie) {
            bars += ExpectFramedWithBar(fmt::format("warrior {}", e->gameObject().name), e->transform(), e->UIEnemyInfo());
            ++warriors;
        }
    EXPECT_GE(warriors, 2) << "the battle is over before the picture";
    EXPECT_GE(bars, 1) << "no hurt warrior shows his bar";
    int crew = 0;
    stage.ForEachLivingCrew([&](PlayerAi& ai) {
        const glm::vec3 s = Screen(ai.transform().position());
        EXPECT_TRUE(OnScreen(s, 10.0f)) << "a crew member is off screen at (" << s.x << ", " << s.y << ")";
        ++crew;
    });
    EXPECT_EQ(crew, 3);
    // The chief's bar sits above his head as well.
    UIPlayerInfo* own = game->Chief()->uiPlayerInfo.get();
    ASSERT_TRUE(own && own->hp) << "the chief has no bar";
    ExpectAbove("the chief", Screen(game->Chief()->transform().position()), own->hp->gameObject());
}

TEST_F(StageLook, InADinosaurFightTheDinosaurAndItsBarAreFramed) {
    REQUIRE_DISPLAY();
    Boot(DinoCountry(false, Forge{3, 3, 1, 1}, Crews{0, 3, 0}), 5);
    Dino* comp = game->Alone(DinoType::Comp);
    ASSERT_NE(comp, nullptr);
    ASSERT_TRUE(game->Approach(*comp, 5.0f));
    // He throws until it is hurt; it shows its bar and comes for him.
    for (int i = 0; i < 60 * 8 && comp->hpInfo->currentHp >= comp->hpInfo->maxHp; ++i) game->Step();
    ASSERT_LT(comp->hpInfo->currentHp, comp->hpInfo->maxHp) << "the Comp was never hit";
    game->Run(0.3f);
    ASSERT_FALSE(comp->IsDie()) << "the fight is over before the picture";
    Shoot("dino-fight");
    ExpectChiefClear("dino fight");
    EXPECT_TRUE(ExpectFramedWithBar("the Comp", comp->transform(), comp->uiEnemyInfo.get())) << "the hurt Comp shows no bar";
}

TEST_F(StageLook, FarFromTheNextSiteAnArrowAtTheScreensEdgeLeadsBackToIt) {
    REQUIRE_DISPLAY();
    Boot(Records(WithSites(json(AfterTutorial(0)), {{1, 1, BuildType::House}}, {})));
    NextGoalGuide* guide = nullptr;
    for (NextGoalGuide* g : world().FindObjectsOfType<NextGoalGuide>()) guide = g;
    ASSERT_NE(guide, nullptr);
    game->Chief()->transform().SetPosition({-20, 0, 58}); // up in area 2, clear of its camps
    Settle(1.5f);
    ASSERT_EQ(guide->Current().site, game->Site(1, 1, BuildType::House));
    TargetIndicatorInCavas* indicator = guide->marker->Indicator();
    ASSERT_TRUE(indicator && indicator->indicadorImg->activeInHierarchy());
    Shoot("goal-arrow");
    // The arrow is drawn where the indicator stands: low on the screen, inside it, in the arrow's yellow.
    const glm::vec3 at = UiScreen(*indicator->indicadorImg.get());
    EXPECT_TRUE(OnScreen(at, 10.0f)) << "the arrow is off screen at (" << at.x << ", " << at.y << ")";
    EXPECT_LT(at.y, kHeight / 2.0f) << "the arrow is not on the side of the site";
    bool yellow = false;
    for (int dy = -12; dy <= 12 && !yellow; dy += 2)
        for (int dx = -12; dx <= 12 && !yellow; dx += 2) {
            const glm::ivec3 c = Pixel(static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy);
            yellow = c.x > 200 && c.y > 170 && c.z < 140;
        }
    EXPECT_TRUE(yellow) << "no arrow drawn at the indicator";
}

} // namespace

namespace {

TEST_F(StageLook, ThePauseScreenShowsItsButtonsOverTheDimmedStage) {
    REQUIRE_DISPLAY();
    Boot(Records(WithSites(json(AfterTutorial(25)), {{1, 1, BuildType::House}}, {})));
    window.scene().SetPauseButton(true);
    Settle(0.5f);
    const PauseLayout l = PauseLayout::For(kWidth, kHeight);
    Shoot("playing");
    const glm::ivec3 before = Pixel(kWidth / 2, kHeight / 3);
    window.input().SetPaused(true);
    Shoot("pause");
    // Each button shows its colour at its edge (its label is in the middle); the stage behind is dimmed.
    struct Case {
        const PauseLayout::Box* box;
        glm::ivec3 colour;
    };
    for (Case c : {Case{&l.resume, {0x4C, 0xAF, 0x50}}, Case{&l.sound, {0x3D, 0x6F, 0xB0}}, Case{&l.quit, {0xB0, 0x45, 0x3D}}}) {
        const glm::ivec3 p = Pixel(static_cast<int>(c.box->min.x + 30), static_cast<int>((c.box->min.y + c.box->max.y) / 2));
        EXPECT_LT(glm::length(glm::vec3(p - c.colour)), 90.0f) << p.x << "," << p.y << "," << p.z;
    }
    const glm::ivec3 after = Pixel(kWidth / 2, kHeight / 3);
    EXPECT_LT(after.x + after.y + after.z, (before.x + before.y + before.z) / 2) << "the stage is not dimmed";
}

} // namespace
