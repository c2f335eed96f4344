/*
 * Works out the shown spelling of a rich text on a copy, so the stored text stays as written;
 * capitals win when flags for both cases are set.
 */
#include "engine/ui/Text.h"

#include "engine/assets/Serialize.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(Text);
CHIEFDOM_COMPONENT(RichText);

std::string RichText::DisplayText() const {
    const bool upper = HasStyle(FontStyles::UpperCase) || HasStyle(FontStyles::SmallCaps);
    const bool lower = !upper && HasStyle(FontStyles::LowerCase);
    if (!upper && !lower) return text;
    std::string shown = text;
    // Markup tags keep their spelling; only the letters shown change.
    bool inTag = false;
    for (char& c : shown) {
        // An opening bracket that is never closed leaves the rest as written; with richText off,
        // brackets are ordinary characters.
        if (richText && c == '<') inTag = true;
        else if (inTag && c == '>') inTag = false;
        else if (!inTag && upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (!inTag && lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return shown;
}

} // namespace chiefdom
