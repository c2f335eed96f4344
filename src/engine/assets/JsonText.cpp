#include "engine/assets/JsonText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace chiefdom {

namespace {

using json = nlohmann::json;

// Recursive descent over the text, each value built in its place in the tree. Every "false" sends the text to
// nlohmann, so nothing here needs to be more than plainly right about what it accepts.
class QuickReader {
public:
    QuickReader(const char* first, const char* last) : p_(first), end_(last) {}

    bool Document(json& out) {
        SkipBlanks();
        if (!Value(out, 0)) return false;
        SkipBlanks();
        return p_ == end_;
    }

private:
    // nlohmann keeps no limit; past this the text is left to it rather than to this reader's stack.
    static constexpr int kMaxDepth = 200;

    bool AtEnd() const { return p_ == end_; }

    void SkipBlanks() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool Word(const char* word, size_t size) {
        if (static_cast<size_t>(end_ - p_) < size || std::memcmp(p_, word, size) != 0) return false;
        p_ += size;
        return true;
    }

    bool Value(json& out, int depth) {
        if (AtEnd()) return false;
        switch (*p_) {
        case '{': return Object(out, depth);
        case '[': return Array(out, depth);
        case '"': {
            std::string text;
            if (!String(text)) return false;
            out = std::move(text);
            return true;
        }
        case 't':
            if (!Word("true", 4)) return false;
            out = true;
            return true;
        case 'f':
            if (!Word("false", 5)) return false;
            out = false;
            return true;
        case 'n':
            if (!Word("null", 4)) return false;
            out = nullptr;
            return true;
        default: return Number(out);
        }
    }

    // Past an opening bracket and the blanks after it; `closed` when the closing bracket follows at once.
    bool Open(char close, int depth, bool& closed) {
        if (depth >= kMaxDepth) return false;
        ++p_;
        SkipBlanks();
        closed = !AtEnd() && *p_ == close;
        if (closed) ++p_;
        return true;
    }

    // After a member or an element: past the comma and the blanks after it, or past the closing bracket
    // (`closed`); false for anything else.
    bool Next(char close, bool& closed) {
        SkipBlanks();
        if (AtEnd()) return false;
        closed = *p_ == close;
        if (!closed && *p_ != ',') return false;
        ++p_;
        if (!closed) SkipBlanks();
        return true;
    }

    bool Object(json& out, int depth) {
        out = json::object();
        json::object_t& members = *out.get_ptr<json::object_t*>();
        bool closed = false;
        if (!Open('}', depth, closed)) return false;
        while (!closed) {
            if (AtEnd() || *p_ != '"') return false;
            std::string key;
            if (!String(key)) return false;
            SkipBlanks();
            if (AtEnd() || *p_ != ':') return false;
            ++p_;
            SkipBlanks();
            // A repeated key is left to nlohmann, which keeps the last.
            auto [member, fresh] = members.try_emplace(std::move(key));
            if (!fresh || !Value(member->second, depth + 1) || !Next('}', closed)) return false;
        }
        return true;
    }

    bool Array(json& out, int depth) {
        out = json::array();
        json::array_t& elements = *out.get_ptr<json::array_t*>();
        bool closed = false;
        if (!Open(']', depth, closed)) return false;
        while (!closed) {
            elements.emplace_back();
            if (!Value(elements.back(), depth + 1) || !Next(']', closed)) return false;
        }
        return true;
    }

    static bool Continuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return c >= low && c <= high;
    }

    // One UTF-8 sequence starting at p_ with a lead byte of 0x80 or above, checked as nlohmann checks it.
    bool Utf8() {
        const auto lead = static_cast<unsigned char>(*p_);
        int more = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) more = 1;
        else if (lead == 0xE0) more = 2, low = 0xA0;
        else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) more = 2;
        else if (lead == 0xED) more = 2, high = 0x9F;
        else if (lead == 0xF0) more = 3, low = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3) more = 3;
        else if (lead == 0xF4) more = 3, high = 0x8F;
        else return false;
        if (end_ - p_ <= more) return false;
        if (!Continuation(static_cast<unsigned char>(p_[1]), low, high)) return false;
        for (int i = 2; i <= more; ++i)
            if (!Continuation(static_cast<unsigned char>(p_[i]))) return false;
        p_ += more + 1;
        return true;
    }

    bool String(std::string& out) {
        ++p_;
        const char* run = p_;
        for (;;) {
            if (AtEnd()) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out.append(run, p_);
                ++p_;
                return true;
            }
            if (c == '\\') {
                out.append(run, p_);
                if (++p_ == end_) return false;
                switch (*p_) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                default: return false; // \u (and surrogate pairs) are left to nlohmann
                }
                run = ++p_;
                continue;
            }
            if (c < 0x20) return false;
            if (c < 0x80) {
                ++p_;
                continue;
            }
            if (!Utf8()) return false;
        }
    }

    static bool Digit(char c) { return c >= '0' && c <= '9'; }

    bool Digits() {
        if (AtEnd() || !Digit(*p_)) return false;
        while (!AtEnd() && Digit(*p_)) ++p_;
        return true;
    }

    // The grammar of a JSON number; a whole one is unsigned unless it has a minus, as nlohmann reads it. One
    // that its type cannot hold (nlohmann then reads a float) or a float out of range is left to nlohmann.
    bool Number(json& out) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (AtEnd()) return false;
        if (*p_ == '0') ++p_;
        else if (!Digits()) return false;
        bool whole = true;
        if (!AtEnd() && *p_ == '.') {
            whole = false;
            ++p_;
            if (!Digits()) return false;
        }
        if (!AtEnd() && (*p_ == 'e' || *p_ == 'E')) {
            whole = false;
            ++p_;
            if (!AtEnd() && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!Digits()) return false;
        }
        if (whole && negative) {
            json::number_integer_t value = 0;
            auto [end, ec] = std::from_chars(start, p_, value);
            if (ec != std::errc() || end != p_) return false;
            out = value;
        } else if (whole) {
            json::number_unsigned_t value = 0;
            auto [end, ec] = std::from_chars(start, p_, value);
            if (ec != std::errc() || end != p_) return false;
            out = value;
        } else {
            json::number_float_t value = 0.0;
            auto [end, ec] = std::from_chars(start, p_, value);
            if (ec != std::errc() || end != p_ || !std::isfinite(value)) return false;
            out = value;
        }
        return true;
    }

    const char* p_;
    const char* end_;
};

} // namespace

bool ReadJsonQuickly(std::string_view text, nlohmann::json& out) {
    return QuickReader(text.data(), text.data() + text.size()).Document(out);
}

bool JsonTextMayHoldHandles(std::string_view text) {
    return text.find("$object") != std::string_view::npos || text.find("\\u") != std::string_view::npos;
}

nlohmann::json ParseJsonText(const std::string& text) {
    nlohmann::json out;
    if (ReadJsonQuickly(text, out)) return out;
    return nlohmann::json::parse(text);
}

} // namespace chiefdom
