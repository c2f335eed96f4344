#pragma once
// A text label in its rectangle. Fonts and glyphs are the renderer's; this is what it needs to know.
#include "engine/core/Enum.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextAnchor.h"

#include <cstdint>
#include <string>

namespace chiefdom {

enum class FontStyle : std::int32_t { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };
template <>
struct EnumTraits<FontStyle> {
    using E = FontStyle;
    static constexpr EnumEntry<E> entries[] = {
        {E::Normal, "Normal"}, {E::Bold, "Bold"}, {E::Italic, "Italic"}, {E::BoldAndItalic, "BoldAndItalic"}};
};

enum class HorizontalWrapMode : std::int32_t { Wrap = 0, Overflow = 1 };
template <>
struct EnumTraits<HorizontalWrapMode> {
    using E = HorizontalWrapMode;
    static constexpr EnumEntry<E> entries[] = {{E::Wrap, "Wrap"}, {E::Overflow, "Overflow"}};
};

enum class VerticalWrapMode : std::int32_t { Truncate = 0, Overflow = 1 };
template <>
struct EnumTraits<VerticalWrapMode> {
    using E = VerticalWrapMode;
    static constexpr EnumEntry<E> entries[] = {{E::Truncate, "Truncate"}, {E::Overflow, "Overflow"}};
};

class Text : public Graphic {
public:
    Text() { color = {50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1.0f}; }

    std::string text;
    std::string font; // empty: the default font
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1.0f;
    bool richText = true;
    // With best fit the size shrinks (down to the minimum) until the text fits its rectangle.
    bool bestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;

    template <class V>
    void Reflect(V& v) {
        Graphic::Reflect(v);
        v("text", text);
        v("font", font);
        v("fontSize", fontSize);
        v("fontStyle", fontStyle);
        v("alignment", alignment);
        v("lineSpacing", lineSpacing);
        v("richText", richText);
        v("bestFit", bestFit);
        v("resizeTextMinSize", resizeTextMinSize);
        v("resizeTextMaxSize", resizeTextMaxSize);
        v("horizontalOverflow", horizontalOverflow);
        v("verticalOverflow", verticalOverflow);
    }
};

// The style flags of a rich text; they combine (Bold | UpperCase is 17). UpperCase and LowerCase force the
// letters of the shown text into capitals or small letters, whatever was written.
enum class FontStyles : std::int32_t {
    Normal = 0,
    Bold = 1,
    Italic = 2,
    Underline = 4,
    LowerCase = 8,
    UpperCase = 16,
    SmallCaps = 32,
};
template <>
struct EnumTraits<FontStyles> {
    using E = FontStyles;
    static constexpr EnumEntry<E> entries[] = {{E::Normal, "Normal"},       {E::Bold, "Bold"},
                                               {E::Italic, "Italic"},       {E::Underline, "Underline"},
                                               {E::LowerCase, "LowerCase"}, {E::UpperCase, "UpperCase"},
                                               {E::SmallCaps, "SmallCaps"}};
};

// A text with style flags of its own, drawn like any text but with its letters forced into capitals (or
// small letters) when its flags say so.
class RichText : public Text {
public:
    FontStyles fontStyles = FontStyles::Normal;

    bool HasStyle(FontStyles style) const {
        return (static_cast<std::int32_t>(fontStyles) & static_cast<std::int32_t>(style)) != 0;
    }
    // The text as it is shown: ASCII letters raised for UpperCase and SmallCaps, lowered for LowerCase.
    std::string DisplayText() const;

    template <class V>
    void Reflect(V& v) {
        Text::Reflect(v);
        v("fontStyles", fontStyles);
    }
};

} // namespace chiefdom
