#pragma once
// Names and numbers of enumerations, for tables, templates, save records and tools.
//
// An enumeration opts in by specialising EnumTraits with its members in declaration order:
//   template <> struct EnumTraits<CrewType> {
//       static constexpr EnumEntry<CrewType> entries[] = {{CrewType::Axe, "Axe"}, ...};
//   };
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace chiefdom {

template <class E>
struct EnumEntry {
    E value;
    std::string_view name;
};

template <class E>
struct EnumTraits; // specialised per enumeration

template <class E, class = void>
struct HasEnumTraits : std::false_type {};
template <class E>
struct HasEnumTraits<E, std::void_t<decltype(EnumTraits<E>::entries)>> : std::true_type {};

// The member's name, or an empty view for a number that names no member.
template <class E>
constexpr std::string_view EnumName(E value) {
    for (const auto& e : EnumTraits<E>::entries)
        if (e.value == value) return e.name;
    return {};
}

// Exact, case-sensitive match of a member name.
template <class E>
constexpr std::optional<E> EnumFromName(std::string_view name) {
    for (const auto& e : EnumTraits<E>::entries)
        if (e.name == name) return e.value;
    return std::nullopt;
}

// A member name, or a decimal number (any 32-bit value, as the engine's enum parse allows).
template <class E>
std::optional<E> EnumParse(std::string_view text) {
    if (auto byName = EnumFromName<E>(text)) return byName;
    std::int32_t n = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, n);
    if (ec != std::errc() || ptr != last || first == last) return std::nullopt;
    return static_cast<E>(n);
}

} // namespace chiefdom
