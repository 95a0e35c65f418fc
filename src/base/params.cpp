#include "base/params.h"

#include "base/text.h"
#include "platform/platform.h"

// Offset just behind the next unescaped comma at or after `from`, or npos.
static std::size_t after_next_comma(std::string_view text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 1 < text.size()) ++i;
        } else if (text[i] == ',') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

int param_count(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && is_blank(text[start])) ++start;
    if (start == text.size()) return 0;
    int count = 1;
    for (std::size_t at = after_next_comma(text, start); at != std::string_view::npos;
         at = after_next_comma(text, at))
        ++count;
    return count;
}

std::optional<std::size_t> param_locate(std::string_view text, int n) {
    std::size_t at = 0;
    for (int i = 1; i < n; ++i) {
        at = after_next_comma(text, at);
        if (at == std::string_view::npos) return std::nullopt;
    }
    return at;
}

std::size_t param_length(std::string_view p) {
    std::size_t end = after_next_comma(p, 0);
    return end == std::string_view::npos ? p.size() : end - 1;
}

// What an escape pair writes; nothing for an unknown pair.
static std::optional<char> escaped_char(char c) {
    switch (c) {
        case '%': return '%';
        case ',': return ',';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return std::nullopt;
    }
}

std::string param_unescape(std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size() && is_blank(raw[i])) ++i;

    std::string out;
    out.reserve(raw.size() - i);
    // Where the run of trailing blanks began, if one is open. An escaped
    // blank or tab neither opens nor closes it, so "x %t" still trims to x;
    // any other escaped character is text and closes it, so "50 %%" keeps
    // its percent sign.
    std::optional<std::size_t> trailing;
    while (i < raw.size()) {
        char c = raw[i++];
        if (c == '%') {
            if (i == raw.size()) break;
            if (auto written = escaped_char(raw[i])) {
                out += *written;
                if (!is_blank(*written)) trailing.reset();
            }
            ++i;
        } else if (is_blank(c)) {
            if (!trailing) trailing = out.size();
            out += c;
        } else {
            out += c;
            trailing.reset();
        }
    }
    if (trailing) out.resize(*trailing);
    return out;
}

static std::string param_expand(const std::string& text) {
    return platform::expand_env(text.c_str());
}

std::optional<std::string> param_get(std::string_view text, int n) {
    std::optional<std::size_t> start = param_locate(text, n);
    if (!start) return std::nullopt;
    std::string_view raw = text.substr(*start);
    raw = raw.substr(0, param_length(raw));
    return param_expand(param_unescape(raw));
}
