#pragma once
// What the game asks of the device: its language, the screen, the frame rate and screen sleep.
// Front ends set the screen size; the language comes from the locale unless overridden.
#include <cstdint>
#include <string_view>

#include "engine/core/Enum.h"

namespace chiefdom {

// The device languages, in their stored order; the names are those of translation-file headers.
enum class DeviceLanguage : std::int32_t {
    Afrikaans, Arabic, Basque, Belarusian, Bulgarian, Catalan, Chinese, Czech, Danish, Dutch, English,
    Estonian, Faroese, Finnish, French, German, Greek, Hebrew, Hungarian, Icelandic, Indonesian, Italian,
    Japanese, Korean, Latvian, Lithuanian, Norwegian, Polish, Portuguese, Romanian, Russian, SerboCroatian,
    Slovak, Slovenian, Spanish, Swedish, Thai, Turkish, Ukrainian, Vietnamese, ChineseSimplified,
    ChineseTraditional, Unknown,
};

template <>
struct EnumTraits<DeviceLanguage> {
    using L = DeviceLanguage;
    static constexpr EnumEntry<L> entries[] = {
        {L::Afrikaans, "Afrikaans"}, {L::Arabic, "Arabic"}, {L::Basque, "Basque"},
        {L::Belarusian, "Belarusian"}, {L::Bulgarian, "Bulgarian"}, {L::Catalan, "Catalan"},
        {L::Chinese, "Chinese"}, {L::Czech, "Czech"}, {L::Danish, "Danish"}, {L::Dutch, "Dutch"},
        {L::English, "English"}, {L::Estonian, "Estonian"}, {L::Faroese, "Faroese"}, {L::Finnish, "Finnish"},
        {L::French, "French"}, {L::German, "German"}, {L::Greek, "Greek"}, {L::Hebrew, "Hebrew"},
        {L::Hungarian, "Hungarian"}, {L::Icelandic, "Icelandic"}, {L::Indonesian, "Indonesian"},
        {L::Italian, "Italian"}, {L::Japanese, "Japanese"}, {L::Korean, "Korean"}, {L::Latvian, "Latvian"},
        {L::Lithuanian, "Lithuanian"}, {L::Norwegian, "Norwegian"}, {L::Polish, "Polish"},
        {L::Portuguese, "Portuguese"}, {L::Romanian, "Romanian"}, {L::Russian, "Russian"},
        {L::SerboCroatian, "SerboCroatian"}, {L::Slovak, "Slovak"}, {L::Slovenian, "Slovenian"},
        {L::Spanish, "Spanish"}, {L::Swedish, "Swedish"}, {L::Thai, "Thai"}, {L::Turkish, "Turkish"},
        {L::Ukrainian, "Ukrainian"}, {L::Vietnamese, "Vietnamese"}, {L::ChineseSimplified, "ChineseSimplified"},
        {L::ChineseTraditional, "ChineseTraditional"}, {L::Unknown, "Unknown"},
    };
};

// Screen sleep time-outs with a meaning of their own; other values are seconds.
struct SleepTimeout {
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
};

class Device {
public:
    // The override if one is set, else the language of the locale (LC_ALL, LC_MESSAGES, LANG).
    static DeviceLanguage Language();
    static std::string_view LanguageName() { return EnumName(Language()); }
    static void SetLanguage(DeviceLanguage language);
    // Drops the override: the locale decides again.
    static void ResetLanguage();

    static int ScreenWidth();
    static int ScreenHeight();
    static void SetScreenSize(int width, int height);

    static int TargetFrameRate();
    static void SetTargetFrameRate(int framesPerSecond);

    // Stored for front ends; the headless runner has no screen to keep awake.
    static int SleepTimeoutSeconds();
    static void SetSleepTimeout(int timeout);
};

// The language of a POSIX locale name such as "ko_KR.UTF-8", "zh_TW" or "pt-BR". "C", "POSIX"
// and an empty name are English; a language this list does not name is Unknown.
DeviceLanguage LanguageFromLocale(std::string_view locale);

} // namespace chiefdom
