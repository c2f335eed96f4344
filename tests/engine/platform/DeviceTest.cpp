/*
 * Checks how a device language is derived from a locale string and from the environment, how an
 * explicit choice overrides it, and that screen and sleep settings read back as set. The Device
 * state is static and shared by the whole process, so the tests reset the language or put back the
 * earlier screen size and sleep timeout. Environment variables are changed through a scoped helper
 * that restores them when its block ends.
 */
#include "engine/platform/Device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace chiefdom {
namespace {

TEST(Device, LanguageFromLocale) {
    struct Case {
        const char* locale;
        DeviceLanguage expected;
    };
    // The part before the separator decides, in either letter case and with "_" or "-", while
    // encodings and modifiers are ignored. Chinese alone also depends on the region: CN gives
    // simplified, TW and HK traditional, and no region plain Chinese.
    const Case cases[] = {
        {"en_US.UTF-8", DeviceLanguage::English}, {"ko_KR.UTF-8", DeviceLanguage::Korean},
        {"ko", DeviceLanguage::Korean},           {"de_DE@euro", DeviceLanguage::German},
        {"pt-BR", DeviceLanguage::Portuguese},    {"zh_CN.UTF-8", DeviceLanguage::ChineseSimplified},
        {"zh_TW", DeviceLanguage::ChineseTraditional}, {"zh_HK.Big5", DeviceLanguage::ChineseTraditional},
        {"zh", DeviceLanguage::Chinese},          {"nb_NO", DeviceLanguage::Norwegian},
        {"sr_RS", DeviceLanguage::SerboCroatian}, {"he_IL", DeviceLanguage::Hebrew},
        {"JA_jp", DeviceLanguage::Japanese},      {"C", DeviceLanguage::English},
        {"C.UTF-8", DeviceLanguage::English},     {"POSIX", DeviceLanguage::English},
        {"", DeviceLanguage::English},            {"xx_YY", DeviceLanguage::Unknown},
        {"sw_KE", DeviceLanguage::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(LanguageFromLocale(c.locale), c.expected) << c.locale;
}

// Sets a variable for the length of a scope, or removes it when value is null. Nested overrides of
// one name unwind in reverse order, so each puts back what it found.
class EnvOverride {
public:
    EnvOverride(const char* name, const char* value) : name_(name) {
        // Copied into a string because the pointer from getenv may no longer be valid once setenv
        // or unsetenv has run.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvOverride() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Just the pointer is kept, so the name must outlive the object; the callers pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Device, LanguageFollowsLocaleUnlessOverridden) {
    Device::ResetLanguage();
    {
        // Both are removed so that the settings of the machine running the test can't take
        // precedence over LANG.
        EnvOverride all("LC_ALL", nullptr);
        EnvOverride messages("LC_MESSAGES", nullptr);
        EnvOverride lang("LANG", "ko_KR.UTF-8");
        EXPECT_EQ(Device::Language(), DeviceLanguage::Korean);
        EXPECT_EQ(Device::LanguageName(), "Korean");
        {
            EnvOverride all2("LC_ALL", "fr_FR.UTF-8"); // LC_ALL wins over LANG
            EXPECT_EQ(Device::Language(), DeviceLanguage::French);
        }
        Device::SetLanguage(DeviceLanguage::Arabic);
        EXPECT_EQ(Device::Language(), DeviceLanguage::Arabic);
        Device::ResetLanguage();
        // Korean again shows two things: the explicit choice is gone, and LC_ALL was removed when
        // the inner block ended.
        EXPECT_EQ(Device::Language(), DeviceLanguage::Korean);
    }
}

TEST(Device, LanguageNamesAndNumbers) {
    // Pins the numeric values, so inserting or reordering enumerators fails here.
    EXPECT_EQ(static_cast<int>(DeviceLanguage::English), 10);
    EXPECT_EQ(static_cast<int>(DeviceLanguage::Korean), 23);
    EXPECT_EQ(static_cast<int>(DeviceLanguage::Unknown), 42);
    EXPECT_EQ(EnumFromName<DeviceLanguage>("ChineseTraditional"), DeviceLanguage::ChineseTraditional);
    EXPECT_EQ(EnumName(DeviceLanguage::SerboCroatian), "SerboCroatian");
}

TEST(Device, ScreenFrameRateAndSleep) {
    const int width = Device::ScreenWidth();
    const int height = Device::ScreenHeight();
    Device::SetScreenSize(540, 960);
    EXPECT_EQ(Device::ScreenWidth(), 540);
    EXPECT_EQ(Device::ScreenHeight(), 960);
    Device::SetScreenSize(0, 0); // a minimised window keeps the last size
    EXPECT_EQ(Device::ScreenWidth(), 540);
    Device::SetScreenSize(width, height);

    Device::SetTargetFrameRate(60);
    EXPECT_EQ(Device::TargetFrameRate(), 60);
    const int sleep = Device::SleepTimeoutSeconds();
    Device::SetSleepTimeout(SleepTimeout::NeverSleep);
    EXPECT_EQ(Device::SleepTimeoutSeconds(), SleepTimeout::NeverSleep);
    Device::SetSleepTimeout(sleep);
}

} // namespace
} // namespace chiefdom
