/*
 * Tests that a button's click bindings, each a method name with an optional argument, reach the
 * right component method. Small recording components are registered with their click methods;
 * objects built from test templates are then clicked, and one built in code is called directly by
 * method name. Bindings that cannot be resolved are reported when a template loads and again when
 * the button is clicked, without stopping the others. The tests therefore compare both the
 * recorded calls and the captured log.
 */
#include "engine/ui/Button.h"

#include "UITestSupport.h"
#include "engine/assets/Serialize.h"
#include "engine/platform/Log.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace chiefdom;
using namespace chiefdom::testing_ui;

namespace chiefdom {

class UITestPopup : public Component {
public:
    int closed = 0;
    int tab = 0;
    void OnClickClose() { ++closed; }
    void OnClickTab(int t) { tab = t; }
};

class UITestLabel : public Component {
public:
    std::vector<std::string> seen;
    void SetLabel(const std::string& s) {
        seen.push_back(s);
        // Text shows only the newest label, so it is seen that proves the number and order of the
        // calls.
        if (Text* t = GetComponent<Text>()) t->text = s;
    }
};

// Takes every kind of argument, and inherits the popup's methods.
class UITestPanel : public UITestPopup {
public:
    std::vector<std::string> calls;
    void Volume(float v) { calls.push_back("float " + std::to_string(v)); }
    void Mute(bool b) { calls.push_back(b ? "bool true" : "bool false"); }
    void Pick(int i) { calls.push_back("int " + std::to_string(i)); }
    void Pick(std::string s) { calls.push_back("text " + s); }
    void Pick() { calls.push_back("none"); }
};

CHIEFDOM_COMPONENT(UITestPopup);
CHIEFDOM_COMPONENT(UITestLabel);
CHIEFDOM_COMPONENT(UITestPanel);
// A method registered for this class can also be called on a UITestPanel, which derives from it;
// the overload table relies on that for OnClickTab.
CHIEFDOM_CLICK_HANDLER(UITestPopup, OnClickClose);
CHIEFDOM_CLICK_HANDLER(UITestPopup, OnClickTab);
CHIEFDOM_CLICK_HANDLER(UITestLabel, SetLabel);
CHIEFDOM_CLICK_HANDLER(UITestPanel, Volume);
CHIEFDOM_CLICK_HANDLER(UITestPanel, Mute);
// Pick is overloaded, so its bare address is ambiguous; each cast selects one signature, and all
// three are registered under the same name. Initialising this constant is what runs the calls,
// before the tests start.
static const bool registeredPick = [] {
    RegisterClickHandler<UITestPanel>("Pick", static_cast<void (UITestPanel::*)(int)>(&UITestPanel::Pick));
    RegisterClickHandler<UITestPanel>("Pick", static_cast<void (UITestPanel::*)(std::string)>(&UITestPanel::Pick));
    RegisterClickHandler<UITestPanel>("Pick", static_cast<void (UITestPanel::*)()>(&UITestPanel::Pick));
    return true;
}();

} // namespace chiefdom

namespace {

class ButtonTest : public testing::Test {
protected:
    void SetUp() override { Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/assets"); }
    // The asset root is shared by the whole program, so it is put back for tests that load the
    // normal assets.
    void TearDown() override { Assets::SetRoot(CHIEFDOM_ASSET_DIR); }

    ScreenSize screen{1080, 1920}; // overlay canvas at scale 1: screen = canvas point + (540, 960)
    World world;
    Canvas& canvas = MakeCanvas(world);

    // The path is relative to root and must lead to an object that has a T, because the result is
    // dereferenced.
    template <class T>
    T& Find(GameObject& root, const char* path) {
        Transform* t = root.transform().Find(path);
        EXPECT_NE(t, nullptr) << path;
        return *t->gameObject().GetComponent<T>();
    }
};

TEST_F(ButtonTest, TemplateBindingsCallMethodsByNameOnOtherObjects) {
    LogCapture log;
    GameObject* popup = Instantiate(Resources::Load("Test/UIButtonPopup"), &canvas.transform());
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
    auto& state = *popup->GetComponent<UITestPopup>();
    auto& label = Find<UITestLabel>(*popup, "Body/Label");

    // The close button sits in the body's upper-right corner: centre (340, 240) on the canvas.
    EXPECT_EQ(UIHitTest(world, Vector2(540 + 340, 960 + 240)), &Find<Button>(*popup, "Body/Close"));
    EXPECT_TRUE(ClickAt(world, Vector2(540 + 340, 960 + 240)));
    EXPECT_EQ(state.closed, 1);

    ASSERT_TRUE(ClickPath(world, "Canvas/Popup(Clone)/Body/Tab"));
    EXPECT_EQ(state.tab, 2);
    EXPECT_EQ(label.seen, (std::vector<std::string>{"second tab", "7"})) << "a number given to a text method";
    EXPECT_EQ(Find<Text>(*popup, "Body/Label").text, "7");
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
}

TEST_F(ButtonTest, ACopyBindsToItsOwnObjects) {
    GameObject* popup = Instantiate(Resources::Load("Test/UIButtonPopup"), &canvas.transform());
    ASSERT_NE(popup, nullptr);
    // Copied from the live popup, not from the template, so the bindings must be aimed anew at the
    // copy's own components; the original's closed count staying at 0 shows that they were.
    GameObject* copy = Instantiate(*popup, &canvas.transform());
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(ClickButton(Find<Button>(*copy, "Body/Close")));
    ASSERT_TRUE(ClickButton(Find<Button>(*copy, "Body/Tab")));
    EXPECT_EQ(copy->GetComponent<UITestPopup>()->closed, 1);
    EXPECT_EQ(copy->GetComponent<UITestPopup>()->tab, 2) << "the int argument survives the copy";
    EXPECT_EQ(popup->GetComponent<UITestPopup>()->closed, 0);
    EXPECT_EQ(Find<UITestLabel>(*copy, "Body/Label").seen.back(), "7");
}

TEST_F(ButtonTest, BadBindingsAreReportedAtLoadAndSkippedOnClick) {
    LogCapture log;
    GameObject* popup = Instantiate(Resources::Load("Test/UIButtonBroken"), &canvas.transform());
    ASSERT_NE(popup, nullptr) << "what can be built is built";
    // Checked as the template loads, before the copy is renamed.
    EXPECT_TRUE(log.Contains("Canvas/BrokenPopup/NoSuchMethod: onClick 0: no component of 'Canvas/BrokenPopup' "
                             "has a click method 'OnClickNope' taking nothing"))
        << (log.lines().empty() ? "" : log.lines().front().text);
    EXPECT_TRUE(log.Contains("method 'OnClickTab' taking a text"));
    EXPECT_TRUE(log.Contains("'@Nowhere' names no object"));
    EXPECT_TRUE(log.Contains("BadTarget: onClick 0: no target object"));
    EXPECT_TRUE(log.Contains("/components/1/onClick/1/argument: expected a number, true/false or a text"));

    // Cleared because loading has already logged the OnClickNope message; what is found below must
    // come from the clicks.
    log.Clear();
    EXPECT_TRUE(ClickButton(Find<Button>(*popup, "BadTarget")));
    EXPECT_EQ(popup->GetComponent<UITestPopup>()->closed, 1) << "the good binding after the bad one still runs";
    EXPECT_TRUE(log.Contains("BadTarget: onClick 0: the target object is gone"));
    EXPECT_TRUE(ClickButton(Find<Button>(*popup, "NoSuchMethod")));
    EXPECT_TRUE(log.Contains("has a click method 'OnClickNope'"));
}

TEST_F(ButtonTest, ArgumentsPickTheOverloadThatFits) {
    GameObject& g = world.CreateGameObject("Panel");
    UITestPanel& panel = g.AddComponent<UITestPanel>();
    struct Case {
        const char* method;
        ClickArgument argument;
        bool ok;
        // Empty when the method leaves nothing in calls: OnClickTab sets tab instead, and a
        // refused call never reaches a method.
        std::string call;
    };
    using K = ClickArgumentKind;
    // With no exact overload the value is converted if it fits: Float "4.0" becomes int 4 for
    // Pick, Bool "true" goes to Pick's text form, and Volume without an argument gets 0. Mute
    // accepts the text "false" but refuses the number 1.
    const Case cases[] = {
        {"Pick", {}, true, "none"},
        {"Pick", {K::Int, "3"}, true, "int 3"},
        {"Pick", {K::String, "3"}, true, "text 3"},
        {"Pick", {K::Float, "4.0"}, true, "int 4"},
        {"Pick", {K::Bool, "true"}, true, "text true"},
        {"Volume", {K::Float, "0.5"}, true, "float 0.500000"},
        {"Volume", {K::Int, "2"}, true, "float 2.000000"},
        {"Volume", {}, true, "float 0.000000"},
        {"Volume", {K::String, "loud"}, false, ""},
        {"Mute", {K::Bool, "true"}, true, "bool true"},
        {"Mute", {K::String, "false"}, true, "bool false"},
        {"Mute", {K::Int, "1"}, false, ""},
        {"OnClickTab", {K::Int, "5"}, true, ""}, // inherited from the popup class
        {"Missing", {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " " << c.argument.text);
        panel.calls.clear();
        std::string error;
        // Has must answer without calling the method: after it and Invoke, calls holds one entry,
        // not two.
        EXPECT_EQ(ClickHandlers::Has(g, c.method, c.argument), c.ok);
        EXPECT_EQ(ClickHandlers::Invoke(g, c.method, c.argument, &error), c.ok);
        EXPECT_EQ(error.empty(), c.ok) << error;
        if (!c.call.empty()) {
            EXPECT_EQ(panel.calls, (std::vector<std::string>{c.call}));
        }
        if (!c.ok) {
            EXPECT_TRUE(panel.calls.empty());
        }
    }
    // Checked after the loop because OnClickTab writes no entry in calls; the 5 from its row is
    // still there, as the Missing row calls nothing.
    EXPECT_EQ(panel.tab, 5);
}

} // namespace
