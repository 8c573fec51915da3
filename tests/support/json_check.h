// A strict check that a text is one JSON document (RFC 8259): what a
// script's parser would accept. Tests run every --json output through it.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>

namespace json_check {

// A recursive-descent reader whose only state is the offset at. value skips blanks, looks at one
// character and hands over to string, word, number or, inside brackets, to itself. A false from
// these ends the check, because at is not put back; a false from take only means that another
// character comes next. text is a reference, so the string must outlive the Reader.
struct Reader {
    const std::string& text;
    size_t at = 0;

    bool end() const { return at >= text.size(); }
    // The end reads as '\0', so callers can compare without a bounds check; end() tells it from a
    // real zero byte.
    char peek() const { return end() ? '\0' : text[at]; }
    void blanks() {
        while (!end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at;
    }
    bool take(char c) {
        blanks();
        if (peek() != c) return false;
        ++at;
        return true;
    }
    bool word(const char* w) {
        const std::string expected = w;
        if (text.compare(at, expected.size(), expected) != 0) return false;
        at += expected.size();
        return true;
    }
    bool digits() {
        const size_t start = at;
        while (!end() && peek() >= '0' && peek() <= '9') ++at;
        return at > start;
    }
    bool number() {
        if (peek() == '-') ++at;
        // A leading 0 stands alone: in 01 the number ends after the 0, and the 1 left over fails
        // the caller's next check.
        if (peek() == '0')
            ++at;
        else if (!digits())
            return false;
        if (peek() == '.' && (++at, !digits())) return false;
        if (peek() == 'e' || peek() == 'E') {
            ++at;
            if (peek() == '+' || peek() == '-') ++at;
            if (!digits()) return false;
        }
        return true;
    }
    // Control characters must be escaped; the bytes must be checked as
    // UTF-8 separately (isValidUtf8).
    bool string() {
        if (peek() != '"') return false;
        for (++at; !end(); ++at) {
            const unsigned char c = static_cast<unsigned char>(text[at]);
            if (c == '"') return ++at, true;
            if (c < 0x20) return false;
            if (c != '\\') continue;
            ++at;
            if (peek() == 'u') {
                // at is on the u, so the u and four digits need five characters. The loop stops on
                // the last digit, and the outer ++at steps past it.
                if (text.size() - at < 5) return false;
                for (int k = 0; k < 4; ++k)
                    if (!std::isxdigit(static_cast<unsigned char>(text[++at]))) return false;
            } else if (end() || std::string("\"\\/bfnrt").find(peek()) == std::string::npos) {
                return false;
            }
        }
        return false;
    }
    bool value(int depth) {
        blanks();
        // Bounds the recursion, so deep nesting cannot exhaust the stack.
        if (depth > 64) return false;
        const char c = peek();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++at;
            // A closing bracket is accepted only here or after a member: in [1,] the comma leads
            // back to value, which fails on the bracket.
            if (take(close)) return true;
            do {
                if (c == '{') {
                    blanks();
                    if (!string() || !take(':')) return false;
                }
                if (!value(depth + 1)) return false;
            } while (take(','));
            return take(close);
        }
        if (c == '"') return string();
        if (c == 't') return word("true");
        if (c == 'f') return word("false");
        if (c == 'n') return word("null");
        return number();
    }
};

// True when text is exactly one JSON value, blanks around it allowed.
inline bool isJsonDocument(const std::string& text) {
    Reader r{text};
    if (!r.value(0)) return false;
    r.blanks();
    return r.end();
}

}  // namespace json_check
