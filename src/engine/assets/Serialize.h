#pragma once
// JSON codecs for authored fields and save records. A type opts in with one member template that
// names its fields in declaration order:
//   template <class V> void Reflect(V& v) { v("fireCount", fireCount); v("damage", damage); }
// Components register with CHIEFDOM_COMPONENT(Type) in their .cpp file.
//
// A stored number may name the values it can take: v("gold", gold, Range{0}). A number outside them (or
// outside what the field's type holds) is an error with the field's path, never wrapped or cast.
#include "engine/assets/FieldRange.h"
#include "engine/assets/Reflect.h"
#include "engine/assets/Resources.h"
#include "engine/core/Color.h"
#include "engine/core/Enum.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace chiefdom {

struct LoadContext {
    std::string file;
    // Where the reader stands, one segment per level: a name (of a key in the tree being read, or of a field
    // in the code, either of which outlives the level) or a list index. The text is made only when asked for.
    struct Segment {
        std::string_view name;
        size_t index = 0;
        bool isIndex = false;
    };
    std::vector<Segment> path;
    int errors = 0;
    bool strict = true; // unknown fields are errors (templates); save records tolerate them
    bool quiet = false;
    // Save records: a list element with an error is left out rather than kept half-read, so that a
    // damaged entry never stands for a real one.
    bool dropBadElements = false;
    // Templates: whether a node of the tree being built may hold an object handle ("$object").
    bool mayHoldHandles = true;
    // "where: message" for every error, in order.
    std::vector<std::string> problems;

    struct PendingRef {
        std::string path;
        std::string where;
        std::function<bool(GameObject*)> assign; // false when the object lacks the wanted component
        std::string wanted;
    };
    std::vector<PendingRef> refs;

    std::string Where() const;
    void Error(std::string_view message);

    struct Scope {
        LoadContext& ctx;
        Scope(LoadContext& c, std::string_view name) : ctx(c) { ctx.path.push_back({name, 0, false}); }
        Scope(LoadContext& c, const char* name) : Scope(c, std::string_view(name)) {}
        Scope(LoadContext& c, size_t index) : ctx(c) { ctx.path.push_back({{}, index, true}); }
        Scope(LoadContext&, std::string&&) = delete; // a name must outlive the level
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope() { ctx.path.pop_back(); }
    };
};

struct SaveContext {
    const GameObject* root = nullptr; // references into this tree are written as index paths
};

// "#0/2/1": child indices from the root of `ctx`, or empty if the object is outside it.
std::string IndexPathOf(const GameObject& target, const GameObject& root);

struct ProbeVisitor {
    template <class F>
    void operator()(const char*, F&) {}
    template <class F>
    void operator()(const char*, F&, const Range&) {}
};
template <class T>
concept Reflectable = requires(T& t, ProbeVisitor& v) { t.Reflect(v); };

template <class T>
struct IsRefType : std::false_type {};
template <class T>
struct IsRefType<Ref<T>> : std::true_type {
    using Target = T;
};
template <class T>
struct IsVectorType : std::false_type {};
template <class T, class A>
struct IsVectorType<std::vector<T, A>> : std::true_type {};

template <class J, class T>
void Decode(const J& j, T& out, LoadContext& ctx);
template <class J, class T>
void DecodeInRange(const J& j, T& out, LoadContext& ctx, const Range& range);
template <class J, class T>
void Encode(const T& value, J& j, SaveContext& ctx);

// The field names a reader has asked for, for its check of unknown fields: kept inline, since a type names a
// few dozen fields at most and a template reads thousands of small objects.
class FieldNames {
public:
    FieldNames() {} // the inline slots stay unset until used
    void emplace_back(std::string_view name) {
        if (size_ < kInline) inline_[size_++] = {name.data(), name.size()};
        else more_.push_back(name);
    }
    bool Contains(std::string_view name) const {
        for (size_t i = 0; i < size_; ++i)
            if (std::string_view(inline_[i].data, inline_[i].size) == name) return true;
        for (std::string_view s : more_)
            if (s == name) return true;
        return false;
    }

private:
    struct Name {
        const char* data;
        size_t size;
    };
    static constexpr size_t kInline = 48;
    Name inline_[kInline];
    size_t size_ = 0;
    std::vector<std::string_view> more_;
};

// The members of a JSON object, listed once so that each field a reader asks for is found by its length and
// bytes among the few the object has, rather than by a search of the tree for every field of the type.
template <class J>
class ObjectMembers {
public:
    ObjectMembers() {} // the inline slots stay unset until used
    void Index(const J& j) {
        indexed_ = true;
        if (!j.is_object()) return;
        if (j.size() > kInline) {
            object_ = &j; // a large object is searched as it is
            return;
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            const auto& key = it.key();
            members_[size_++] = {key.data(), key.size(), &it.value(), false};
            shapes_ |= Shape(key);
        }
    }
    bool indexed() const { return indexed_; }
    // Whether member `i` (in the object's order) has been asked for; only for an object listed here.
    bool listed() const { return indexed_ && !object_; }
    bool asked(size_t i) const { return i < size_ && members_[i].asked; }
    size_t size() const { return size_; }
    std::string_view key(size_t i) const { return {members_[i].data, members_[i].size}; }
    const J* Find(std::string_view name) {
        if (object_) {
            auto it = object_->find(name);
            return it == object_->end() ? nullptr : &*it;
        }
        // A type names many more fields than a node sets: most names are told absent by length and first letter.
        if (!(shapes_ & Shape(name))) return nullptr;
        for (size_t i = 0; i < size_; ++i) {
            Member& m = members_[i];
            if (m.size == name.size() && (name.empty() || m.data[0] == name[0]) &&
                std::char_traits<char>::compare(m.data, name.data(), name.size()) == 0) {
                m.asked = true;
                return m.value;
            }
        }
        return nullptr;
    }

private:
    struct Member {
        const char* data;
        size_t size;
        const J* value;
        bool asked;
    };
    static std::uint64_t Shape(std::string_view name) {
        const unsigned first = name.empty() ? 0u : static_cast<unsigned char>(name[0]);
        return std::uint64_t{1} << ((name.size() * 7u + first) & 63u);
    }
    static constexpr size_t kInline = 24;
    Member members_[kInline];
    size_t size_ = 0;
    std::uint64_t shapes_ = 0; // a bit for each member's length and first letter
    const J* object_ = nullptr;
    bool indexed_ = false;
};

template <class J>
struct ReadVisitor {
    const J& j;
    LoadContext& ctx;
    FieldNames seen;
    ObjectMembers<J> members;

    ReadVisitor(const J& json, LoadContext& context) : j(json), ctx(context) {}

    const J* Member(std::string_view name) {
        seen.emplace_back(name);
        if (!members.indexed()) members.Index(j);
        return members.Find(name);
    }
    template <class F>
    void operator()(const char* fieldName, F& field) {
        const std::string_view name(fieldName);
        const J* value = Member(name);
        if (!value) return;
        LoadContext::Scope s(ctx, name);
        Decode(*value, field, ctx);
    }
    template <class F>
    void operator()(const char* fieldName, F& field, const Range& range) {
        const std::string_view name(fieldName);
        const J* value = Member(name);
        if (!value) return;
        LoadContext::Scope s(ctx, name);
        DecodeInRange(*value, field, ctx, range);
    }
    void CheckUnknown(std::initializer_list<std::string_view> extra = {}) {
        if (!ctx.strict || !j.is_object()) return;
        // A member a field was looked up by is known at once; the others are checked against every name
        // asked for, since a type's own reader may look at the object itself.
        if (members.listed()) {
            // The listed members are the object's own, in its order.
            for (size_t i = 0; i < members.size(); ++i) {
                if (members.asked(i)) continue;
                const std::string_view k = members.key(i);
                bool known = seen.Contains(k);
                for (auto s : extra) known = known || s == k;
                if (!known) ctx.Error("unknown field '" + std::string(k) + "'");
            }
            return;
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& k = it.key();
            bool known = seen.Contains(k);
            for (auto s : extra) known = known || s == k;
            if (!known) ctx.Error("unknown field '" + k + "'");
        }
    }
};

// What reading one component node decoded: an entry for each field its readers named, in their order.
struct DecodedComponent {
    struct Held {
        virtual ~Held() = default;
    };
    template <class F>
    struct HeldValue final : Held {
        explicit HeldValue(const F& v) : value(v) {}
        F value;
    };
    enum class Kind : std::uint8_t {
        Absent, // the node has no such member
        Value,  // kept as decoded, in `value`
        Bytes,  // kept as decoded, in `bytes`: a small plain value, copied as its bytes
        Again,  // decoded on every build: it points into the tree being built
    };
    static constexpr size_t kBytes = 16;
    template <class F>
    static constexpr bool kKeptAsBytes = std::is_trivially_copyable_v<F> && std::is_trivially_copy_assignable_v<F> &&
                                         sizeof(F) <= kBytes && alignof(F) <= alignof(std::max_align_t);
    struct Field {
        const char* name = nullptr;
        const std::type_info* type = nullptr;
        Kind kind = Kind::Absent;
        const nlohmann::json* member = nullptr;
        std::unique_ptr<Held> value;
        alignas(std::max_align_t) unsigned char bytes[kBytes] = {};
    };
    std::vector<Field> fields;
};

// References and template paths name what a build has (or what the resource cache holds at the time).
template <class F>
inline constexpr bool kDecodedOnEveryBuild = IsRefType<F>::value || std::is_same_v<F, PrefabRef>;
template <class T, class A>
inline constexpr bool kDecodedOnEveryBuild<std::vector<T, A>> = kDecodedOnEveryBuild<T>;

// Reads as ReadVisitor does and notes each field as it stands after its decode. A field whose decode left a
// reference waiting (inside a list or an object) is decoded again on every build.
struct RecordVisitor : ReadVisitor<nlohmann::json> {
    DecodedComponent& decoded;

    RecordVisitor(const nlohmann::json& json, LoadContext& context, DecodedComponent& d)
        : ReadVisitor(json, context), decoded(d) {}

    template <class F>
    void operator()(const char* fieldName, F& field) {
        Note(fieldName, field, [&](const nlohmann::json& m) { Decode(m, field, ctx); });
    }
    template <class F>
    void operator()(const char* fieldName, F& field, const Range& range) {
        Note(fieldName, field, [&](const nlohmann::json& m) { DecodeInRange(m, field, ctx, range); });
    }

private:
    template <class F, class Read>
    void Note(const char* fieldName, F& field, const Read& read) {
        const std::string_view name(fieldName);
        const nlohmann::json* value = Member(name);
        DecodedComponent::Field f;
        f.name = fieldName;
        f.type = &typeid(F);
        if (value) {
            const size_t waiting = ctx.refs.size();
            {
                LoadContext::Scope s(ctx, name);
                read(*value);
            }
            f.kind = DecodedComponent::Kind::Again;
            f.member = value;
            if constexpr (!kDecodedOnEveryBuild<F> && std::is_copy_assignable_v<F>) {
                if (ctx.refs.size() == waiting) {
                    if constexpr (DecodedComponent::kKeptAsBytes<F>) {
                        f.kind = DecodedComponent::Kind::Bytes;
                        std::memcpy(f.bytes, static_cast<const void*>(&field), sizeof(F));
                    } else {
                        f.kind = DecodedComponent::Kind::Value;
                        f.value = std::make_unique<DecodedComponent::HeldValue<F>>(field);
                    }
                }
            }
        }
        decoded.fields.push_back(std::move(f));
    }
};

// Gives a fresh component the fields a RecordVisitor noted, field by field as its readers name them. Should
// they name another field than was noted, the node is read from there on as ReadVisitor reads it.
struct ReplayVisitor {
    ReadVisitor<nlohmann::json> reader;
    // As ReadVisitor has them, for a type's own reader that looks at the object itself.
    const nlohmann::json& j;
    LoadContext& ctx;
    FieldNames& seen;

    ReplayVisitor(const nlohmann::json& json, LoadContext& context, const DecodedComponent& d)
        : reader(json, context), j(json), ctx(context), seen(reader.seen), decoded_(d) {}

    template <class F>
    void operator()(const char* fieldName, F& field) {
        if (const DecodedComponent::Field* f = Take(fieldName, typeid(F)))
            Apply(*f, field, [&](const nlohmann::json& m) { Decode(m, field, ctx); });
        else
            reader(fieldName, field);
    }
    template <class F>
    void operator()(const char* fieldName, F& field, const Range& range) {
        if (const DecodedComponent::Field* f = Take(fieldName, typeid(F)))
            Apply(*f, field, [&](const nlohmann::json& m) { DecodeInRange(m, field, ctx, range); });
        else
            reader(fieldName, field, range);
    }
    // True when every noted field was given, and no other; otherwise the unknown members are reported as
    // ReadVisitor reports them.
    bool Finish(std::initializer_list<std::string_view> extra) {
        if (!strayed_ && next_ == decoded_.fields.size()) return true;
        Stray();
        reader.CheckUnknown(extra);
        return false;
    }

private:
    const DecodedComponent::Field* Take(const char* name, const std::type_info& type) {
        if (!strayed_ && next_ < decoded_.fields.size()) {
            const DecodedComponent::Field& f = decoded_.fields[next_];
            if ((f.name == name || std::string_view(f.name) == name) && *f.type == type) {
                ++next_;
                return &f;
            }
        }
        Stray();
        return nullptr;
    }
    void Stray() {
        if (strayed_) return;
        strayed_ = true;
        for (size_t i = 0; i < next_; ++i) reader.Member(decoded_.fields[i].name);
    }
    template <class F, class Read>
    void Apply(const DecodedComponent::Field& f, F& field, const Read& read) {
        if (f.kind == DecodedComponent::Kind::Again) {
            LoadContext::Scope s(ctx, std::string_view(f.name));
            read(*f.member);
        } else if (f.kind == DecodedComponent::Kind::Bytes) {
            if constexpr (DecodedComponent::kKeptAsBytes<F>)
                std::memcpy(static_cast<void*>(&field), f.bytes, sizeof(F));
        } else if (f.kind == DecodedComponent::Kind::Value) {
            if constexpr (std::is_copy_assignable_v<F>)
                field = static_cast<const DecodedComponent::HeldValue<F>&>(*f.value).value;
        }
    }

    const DecodedComponent& decoded_;
    size_t next_ = 0;
    bool strayed_ = false;
};

template <class J>
struct WriteVisitor {
    J& j;
    SaveContext& ctx;
    template <class F>
    void operator()(const char* name, F& field) {
        Encode(field, j[name], ctx);
    }
    template <class F>
    void operator()(const char* name, F& field, const Range&) {
        Encode(field, j[name], ctx);
    }
};

namespace detail {

// The JSON value as a whole number, if it is one: an integer of any size or a float without a fraction.
// Unsigned values beyond the signed range read as the largest signed value (still out of every range).
template <class J>
std::optional<long long> WholeNumber(const J& j) {
    if (j.is_number_unsigned()) {
        const auto u = j.template get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())
                   ? std::numeric_limits<long long>::max()
                   : static_cast<long long>(u);
    }
    if (j.is_number_integer()) return j.template get<std::int64_t>();
    if (j.is_number_float()) {
        const double d = j.template get<double>();
        if (!std::isfinite(d) || std::floor(d) != d) return std::nullopt;
        // Beyond ±2^63 a double has no fraction but no long long holds it either.
        if (d >= 9223372036854775807.0) return std::numeric_limits<long long>::max();
        if (d <= -9223372036854775808.0) return std::numeric_limits<long long>::min();
        return static_cast<long long>(d);
    }
    return std::nullopt;
}

// The text of a value for messages, cut short.
template <class J>
std::string Shown(const J& j) {
    std::string text = j.dump(-1, ' ', false, J::error_handler_t::replace);
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

// A JSON number as a float; false (with an error) for one no float holds.
template <class J>
bool ToFloat(const J& j, float& out, LoadContext& ctx) {
    // What get<double>() gives, without its trip through the converters.
    double d;
    if (const auto* f = j.template get_ptr<const typename J::number_float_t*>()) d = static_cast<double>(*f);
    else if (const auto* u = j.template get_ptr<const typename J::number_unsigned_t*>()) d = static_cast<double>(*u);
    else if (const auto* i = j.template get_ptr<const typename J::number_integer_t*>()) d = static_cast<double>(*i);
    else d = j.template get<double>();
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
        ctx.Error(Shown(j) + " is out of range for a number");
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

template <class T>
Range TypeRange() {
    if constexpr (std::is_same_v<T, unsigned long long> || std::is_same_v<T, unsigned long>) {
        return {0, std::numeric_limits<long long>::max()};
    } else {
        return {static_cast<long long>(std::numeric_limits<T>::min()),
                static_cast<long long>(std::numeric_limits<T>::max())};
    }
}

template <class J, class T>
void DecodeWhole(const J& j, T& out, LoadContext& ctx, const Range& wanted) {
    using Stored = std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>;
    const Range type = TypeRange<typename Stored::type>();
    const long long lo = std::max(type.min, wanted.min);
    const long long hi = std::min(type.max, wanted.max);
    auto n = WholeNumber(j);
    if (!n) {
        ctx.Error("expected a whole number, found " + Shown(j));
        return;
    }
    if (*n < lo || *n > hi) {
        ctx.Error(Shown(j) + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
        return;
    }
    if constexpr (std::is_enum_v<T>) {
        const T value = static_cast<T>(*n);
        if constexpr (HasEnumTraits<T>::value) {
            if (EnumName(value).empty()) {
                ctx.Error(Shown(j) + " is not a member of the enumeration");
                return;
            }
        }
        out = value;
    } else {
        out = static_cast<T>(*n);
    }
}

template <class J, class V, int N>
bool DecodeFloats(const J& j, V& out, LoadContext& ctx, const char* const* names) {
    if (const auto* items = j.template get_ptr<const typename J::array_t*>()) {
        if (items->size() != static_cast<size_t>(N)) {
            ctx.Error("expected " + std::to_string(N) + " numbers");
            return false;
        }
        for (int i = 0; i < N; ++i) {
            if (!(*items)[static_cast<size_t>(i)].is_number()) {
                ctx.Error("expected numbers");
                return false;
            }
        }
        V read = out;
        for (int i = 0; i < N; ++i)
            if (!ToFloat((*items)[static_cast<size_t>(i)], read[i], ctx)) return false;
        out = read;
        return true;
    }
    if (j.is_object()) {
        V read = out;
        for (int i = 0; i < N; ++i) {
            auto it = j.find(names[i]);
            if (it != j.end() && it->is_number() && !ToFloat(*it, read[i], ctx)) return false;
        }
        out = read;
        return true;
    }
    ctx.Error("expected an array of " + std::to_string(N) + " numbers");
    return false;
}
GameObject* ResolveHandleObject(const nlohmann::json& j);
template <class>
inline constexpr bool kAlwaysFalse = false;
} // namespace detail

template <class J, class T>
void Decode(const J& j, T& out, LoadContext& ctx) {
    static const char* const xyzw[] = {"x", "y", "z", "w"};
    if constexpr (std::is_same_v<T, bool>) {
        if (j.is_boolean()) out = j.template get<bool>();
        else if (j.is_number_integer()) out = j.template get<long long>() != 0;
        else ctx.Error("expected true or false");
    } else if constexpr (std::is_enum_v<T>) {
        if constexpr (HasEnumTraits<T>::value) {
            if (j.is_string()) {
                const std::string& name = j.template get_ref<const std::string&>();
                auto v = EnumFromName<T>(name);
                if (v) out = *v;
                else ctx.Error("'" + name + "' is not a member of the enumeration");
                return;
            }
        }
        if (j.is_number()) detail::DecodeWhole(j, out, ctx, Range{});
        else ctx.Error("expected an enumeration member name or number, found " + detail::Shown(j));
    } else if constexpr (std::is_integral_v<T>) {
        detail::DecodeWhole(j, out, ctx, Range{});
    } else if constexpr (std::is_same_v<T, float>) {
        if (j.is_number()) detail::ToFloat(j, out, ctx);
        else ctx.Error("expected a number, found " + detail::Shown(j));
    } else if constexpr (std::is_floating_point_v<T>) {
        if (j.is_number()) out = j.template get<T>();
        else ctx.Error("expected a number, found " + detail::Shown(j));
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (j.is_string()) out = j.template get_ref<const std::string&>();
        else if (j.is_null()) out.clear();
        else ctx.Error("expected a text");
    } else if constexpr (std::is_same_v<T, Vector2>) {
        detail::DecodeFloats<J, T, 2>(j, out, ctx, xyzw);
    } else if constexpr (std::is_same_v<T, Vector3>) {
        detail::DecodeFloats<J, T, 3>(j, out, ctx, xyzw);
    } else if constexpr (std::is_same_v<T, Vector4>) {
        detail::DecodeFloats<J, T, 4>(j, out, ctx, xyzw);
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        // Authored as Euler angles [x, y, z] in degrees, or as [x, y, z, w].
        if (j.is_array() && j.size() == 4) {
            Vector4 v;
            if (detail::DecodeFloats<J, Vector4, 4>(j, v, ctx, xyzw)) out = glm::normalize(Quaternion(v.w, v.x, v.y, v.z));
        } else {
            Vector3 e(0.0f);
            if (detail::DecodeFloats<J, Vector3, 3>(j, e, ctx, xyzw)) out = Quat::Euler(e);
        }
    } else if constexpr (std::is_same_v<T, Color>) {
        if (j.is_string()) {
            if (!Color::FromHex(j.template get_ref<const std::string&>(), out)) ctx.Error("expected a colour as #RRGGBB or #RRGGBBAA");
        } else if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
            float c[4] = {1, 1, 1, 1};
            for (size_t i = 0; i < j.size(); ++i)
                if (j[i].is_number() && !detail::ToFloat(j[i], c[i], ctx)) return;
            out = {c[0], c[1], c[2], c[3]};
        } else {
            ctx.Error("expected a colour as #RRGGBB or [r, g, b, a]");
        }
    } else if constexpr (IsVectorType<T>::value) {
        const auto* items = j.template get_ptr<const typename J::array_t*>();
        if (!items) {
            ctx.Error("expected a list");
            return;
        }
        out.clear();
        out.resize(items->size());
        size_t kept = 0;
        for (size_t i = 0; i < items->size(); ++i) {
            LoadContext::Scope s(ctx, i);
            const int before = ctx.errors;
            Decode((*items)[i], out[kept], ctx);
            if (ctx.dropBadElements && ctx.errors != before) {
                out[kept] = typename T::value_type{};
                continue;
            }
            ++kept;
        }
        out.resize(kept);
    } else if constexpr (IsRefType<T>::value) {
        using U = typename IsRefType<T>::Target;
        if (j.is_null()) {
            out.reset();
        } else if (j.is_object() && j.contains("$object")) {
            GameObject* g = detail::ResolveHandleObject(j);
            if constexpr (std::is_same_v<U, GameObject>) out = g;
            else if constexpr (std::is_same_v<U, Transform>) out = g ? &g->transform() : nullptr;
            else out = g ? g->template GetComponent<U>() : nullptr;
        } else if (j.is_string() && !j.template get<std::string>().empty() && j.template get<std::string>()[0] == '@') {
            T* field = &out;
            LoadContext::PendingRef p;
            p.path = j.template get<std::string>().substr(1);
            p.where = ctx.Where();
            if constexpr (std::is_same_v<U, GameObject>) {
                p.assign = [field](GameObject* g) { *field = g; return true; };
            } else if constexpr (std::is_same_v<U, Transform>) {
                p.assign = [field](GameObject* g) { *field = &g->transform(); return true; };
            } else {
                p.assign = [field](GameObject* g) {
                    U* c = g->template GetComponent<U>();
                    *field = c;
                    return c != nullptr;
                };
            }
            ctx.refs.push_back(std::move(p));
        } else {
            ctx.Error("expected a reference \"@path\" inside the template, or null");
        }
    } else if constexpr (std::is_same_v<T, PrefabRef>) {
        if (j.is_null() || (j.is_string() && j.template get<std::string>().empty())) {
            out = PrefabRef();
        } else if (j.is_string()) {
            out = Resources::TryLoad(j.template get<std::string>());
            if (!out) ctx.Error("template '" + j.template get<std::string>() + "' not found");
        } else {
            ctx.Error("expected a template path");
        }
    } else if constexpr (Reflectable<T>) {
        if (!j.is_object()) {
            ctx.Error("expected an object");
            return;
        }
        ReadVisitor<J> v(j, ctx);
        out.Reflect(v);
        v.CheckUnknown();
    } else {
        static_assert(detail::kAlwaysFalse<T>, "no JSON codec for this field type");
    }
}

// A whole number (or an enumeration's number) that must also lie in `range`.
template <class J, class T>
void DecodeInRange(const J& j, T& out, LoadContext& ctx, const Range& range) {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "a range is for whole numbers");
    if constexpr (std::is_same_v<T, bool>) {
        Decode(j, out, ctx);
    } else {
        detail::DecodeWhole(j, out, ctx, range);
    }
}

template <class J, class T>
void Encode(const T& value, J& j, SaveContext& ctx) {
    if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T> || std::is_floating_point_v<T> ||
                  std::is_same_v<T, std::string>) {
        j = value;
    } else if constexpr (std::is_enum_v<T>) {
        j = static_cast<std::int32_t>(value);
    } else if constexpr (std::is_same_v<T, Vector2>) {
        j = J::array({value.x, value.y});
    } else if constexpr (std::is_same_v<T, Vector3>) {
        j = J::array({value.x, value.y, value.z});
    } else if constexpr (std::is_same_v<T, Vector4>) {
        j = J::array({value.x, value.y, value.z, value.w});
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        j = J::array({value.x, value.y, value.z, value.w});
    } else if constexpr (std::is_same_v<T, Color>) {
        j = J::array({value.r, value.g, value.b, value.a});
    } else if constexpr (IsVectorType<T>::value) {
        j = J::array();
        for (const auto& e : value) {
            J item;
            Encode(e, item, ctx);
            j.push_back(std::move(item));
        }
    } else if constexpr (IsRefType<T>::value) {
        using U = typename IsRefType<T>::Target;
        U* target = value.get();
        if (!target) {
            j = nullptr;
            return;
        }
        const GameObject* g;
        if constexpr (std::is_same_v<U, GameObject>) g = target;
        else g = &target->gameObject();
        std::string inside = ctx.root ? IndexPathOf(*g, *ctx.root) : std::string();
        if (!inside.empty()) j = "@" + inside;
        else j = J{{"$object", g->id().index}, {"$generation", g->id().generation}};
    } else if constexpr (std::is_same_v<T, PrefabRef>) {
        j = value.path();
    } else if constexpr (Reflectable<T>) {
        j = J::object();
        WriteVisitor<J> v{j, ctx};
        const_cast<T&>(value).Reflect(v);
    } else {
        static_assert(detail::kAlwaysFalse<T>, "no JSON codec for this field type");
    }
}

// Compact JSON with fields in declaration order, as save records are stored.
template <class T>
std::string ToJsonText(const T& record) {
    nlohmann::ordered_json j;
    SaveContext ctx;
    Encode(record, j, ctx);
    return j.dump();
}

// Fills the fields found in `text` into `record` (others keep their values; a field with an error keeps
// its value too, and a list element with an error is left out). False when the text is not a JSON object;
// `error` then says why. When true, `problems` receives one "field: message" per field in error.
template <class T>
bool FromJsonText(std::string_view text, T& record, std::string* error = nullptr,
                  std::vector<std::string>* problems = nullptr) {
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = "not a JSON object";
        return false;
    }
    LoadContext ctx;
    ctx.strict = false;
    ctx.quiet = true;
    ctx.dropBadElements = true;
    Decode(j, record, ctx);
    if (ctx.errors > 0 && error) *error = "some fields had the wrong type or were out of range";
    if (problems) *problems = std::move(ctx.problems);
    return true;
}

template <class T>
struct RegisterComponentType {
    template <class V>
    static void VisitFields(Component& c, V& v) {
        c.ReflectBase(v);
        if constexpr (Reflectable<T>) static_cast<T&>(c).Reflect(v);
    }
    explicit RegisterComponentType(const char* name) {
        ComponentTypeInfo info;
        info.name = name;
        info.type = &typeid(T);
        detail::ClassIndex<T>(); // its callbacks are known before the first one is made
        info.create = [] { return std::unique_ptr<Component>(new T()); };
        info.read = [](Component& c, const nlohmann::json& j, LoadContext& ctx) {
            ReadVisitor<nlohmann::json> v(j, ctx);
            VisitFields(c, v);
            v.CheckUnknown({"type"});
        };
        info.write = [](const Component& c, nlohmann::json& j, SaveContext& ctx) {
            WriteVisitor<nlohmann::json> v{j, ctx};
            VisitFields(const_cast<Component&>(c), v);
        };
        info.record = [](Component& c, const nlohmann::json& j, LoadContext& ctx) {
            auto decoded = std::make_unique<DecodedComponent>();
            decoded->fields.reserve(16);
            const int errors = ctx.errors;
            RecordVisitor v(j, ctx, *decoded);
            VisitFields(c, v);
            v.CheckUnknown({"type"});
            if (ctx.errors != errors) decoded.reset();
            return decoded;
        };
        info.replay = [](Component& c, const DecodedComponent& decoded, const nlohmann::json& j, LoadContext& ctx) {
            ReplayVisitor v(j, ctx, decoded);
            VisitFields(c, v);
            return v.Finish({"type"});
        };
        ComponentRegistry::Register(std::move(info));
    }
};

} // namespace chiefdom

#define CHIEFDOM_COMPONENT(T) static const ::chiefdom::RegisterComponentType<T> chiefdom_registered_##T{#T}
