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

} // namespace chiefdom
