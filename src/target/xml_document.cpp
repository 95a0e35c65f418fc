/*
 * Parses a UTF-8 XML document into a flat list of elements in document order, each naming its
 * children by index, and keeps attributes but drops text. parse_xml checks the characters first,
 * which lets the rest work byte by byte, then moves one Cursor through the declaration, the markup
 * around the root and the root itself. Nested elements are tracked on a stack of indices rather
 * than by recursion. The first fault puts its line and reason in XmlError and ends the parse, as
 * false is passed up from call to call.
 */
#include "target/xml_document.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/utf.h"

namespace {

constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";

// Where the reading stands, with the line of `at` counted as it moves on.
struct Cursor {
    std::string_view text;
    // Stays at or below text.size(), since advance() moves by what substr really gave it; beyond
    // that, substr would throw.
    std::size_t at = 0;
    std::size_t line = 1;

    bool at_end() const { return at >= text.size(); }
    // Gives NUL past the end. check_characters has refused NUL in the document itself, so for the
    // parser it means the end.
    char peek(std::size_t ahead = 0) const {
        return at + ahead < text.size() ? text[at + ahead] : '\0';
    }
    bool looking_at(std::string_view what) const { return text.substr(at, what.size()) == what; }
    // A count beyond the end stops at the end. A line is counted at its LF, so CR LF counts once
    // and a lone CR not at all.
    void advance(std::size_t count = 1) {
        const std::string_view passed = text.substr(at, count);
        line += static_cast<std::size_t>(std::count(passed.begin(), passed.end(), '\n'));
        at += passed.size();
    }
    bool take(std::string_view what) {
        if (!looking_at(what)) return false;
        advance(what.size());
        return true;
    }
};

bool fault(XmlError& error, std::size_t line, std::string reason) {
    error.line = line;
    error.reason = std::move(reason);
    return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skip_blanks(Cursor& cursor) {
    while (!cursor.at_end() && is_blank(cursor.peek())) cursor.advance();
}

bool is_name_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool take_name(Cursor& cursor, std::string& name) {
    if (!is_name_start(cursor.peek())) return false;
    const std::size_t start = cursor.at;
    while (!cursor.at_end() && is_name_char(cursor.peek())) cursor.advance();
    name.assign(cursor.text.substr(start, cursor.at - start));
    return true;
}

// XML's characters: no control character but tab, LF and CR, and nothing
// that is not a character (surrogates, U+FFFE, U+FFFF).
bool is_xml_char(char32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The document as UTF-8 of XML's characters; the line of the first fault.
bool check_characters(std::string_view text, XmlError& error) {
    std::u16string units;
    std::size_t bad_at = 0;
    if (!utf8_to_utf16(text, units, bad_at))
        return fault(error, line_at(text, bad_at), "not UTF-8");
    std::size_t line = 1;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit == u'\n') ++line;
        // Surrogates are exempt: one half of a pair fails is_xml_char although the two together
        // stand for a valid character.
        const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
        if (!surrogate && !is_xml_char(unit))
            return fault(error, line, "a control character XML does not allow");
    }
    return true;
}

// ---- references ---------------------------------------------------------------

bool take_number(std::string_view digits, int base, char32_t& code) {
    if (digits.empty()) return false;
    std::uint32_t value = 0;
    for (char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) return false;
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
        // Checked after every digit, so value is at most 0x10FFFF before the next step; times 16
        // plus 15 that gives 0x10FFFFF, far within 32 bits, however many digits there are.
        if (value > 0x10FFFF) return false;
    }
    code = value;
    return true;
}

// The reference at the cursor ('&' ... ';') appended to `out` as UTF-8.
bool take_reference(Cursor& cursor, std::string& out, XmlError& error) {
    const std::size_t line = cursor.line;
    constexpr std::size_t LONGEST = 12;  // "&#x0010FFFF;" and the like
    // The search covers 13 bytes from the '&', so a bare '&' is not paired with a ';' further on
    // in the text. In &amp; the ';' is at 4 and the body is the 3 bytes amp. The first byte is the
    // '&', so found is at least 1 and found - 1 cannot wrap.
    const std::size_t found = cursor.text.substr(cursor.at, LONGEST + 1).find(';');
    if (found == std::string_view::npos)
        return fault(error, line, "an '&' that starts no reference (write &amp;)");
    const std::size_t end = cursor.at + found;
    const std::string_view body = cursor.text.substr(cursor.at + 1, found - 1);
    static constexpr std::pair<std::string_view, char> NAMED[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    bool known = false;
    for (const auto& [name, c] : NAMED)
        if (body == name) {
            // The character goes to the output without being looked at again, so &lt; in an
            // attribute gives a '<' that does not count as markup.
            out += c;
            known = true;
        }
    if (!known && body.starts_with('#')) {
        char32_t code = 0;
        // Only a small x marks hexadecimal: &#x41; is 4 * 16 + 1 = 65, the letter A, while &#X41;
        // is read as decimal and refused at the X.
        const bool hex = body.starts_with("#x");
        if (!take_number(body.substr(hex ? 2 : 1), hex ? 16 : 10, code) || !is_xml_char(code))
            return fault(error, line,
                         "a character reference to no XML character: &" + std::string(body) + ";");
        append_utf8(code, out);
        known = true;
    }
    if (!known)
        return fault(error, line,
                     "an unknown entity &" + std::string(body) +
                         "; (only the five predefined ones are read)");
    cursor.advance(end + 1 - cursor.at);
    return true;
}

// ---- markup ------------------------------------------------------------------

// Skips to behind `end`; false when the document ends first.
bool skip_past(Cursor& cursor, std::string_view end) {
    const std::size_t found = cursor.text.find(end, cursor.at);
    if (found == std::string_view::npos) return false;
    cursor.advance(found + end.size() - cursor.at);
    return true;
}

bool skip_comment(Cursor& cursor, XmlError& error) {
    const std::size_t line = cursor.line;
    cursor.advance(4);  // "<!--"
    // The first "--" behind the opening has to be the one of "-->", so a comment ending in "--->"
    // is refused as well.
    const std::size_t end = cursor.text.find("--", cursor.at);
    if (end == std::string_view::npos) return fault(error, line, "a comment that never ends");
    cursor.advance(end - cursor.at);
    if (!cursor.take("-->")) return fault(error, cursor.line, "\"--\" inside a comment");
    return true;
}

// A processing instruction; the XML declaration is one only at the start.
bool skip_instruction(Cursor& cursor, XmlError& error) {
    const std::size_t line = cursor.line;
    cursor.advance(2);  // "<?"
    std::string target;
    if (!take_name(cursor, target)) return fault(error, line, "a '<?' without a name behind it");
    std::string lowered = target;
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // A declaration at the start has been consumed by skip_declaration, so xml in any case is
    // refused here. take_name reads past '-', so xml-stylesheet is a different target and passes.
    if (lowered == "xml") return fault(error, line, "an XML declaration that is not at the start");
    if (!skip_past(cursor, "?>")) return fault(error, line, "a '<?' that never ends");
    return true;
}

// The value of the declaration's pseudo-attribute `name`, empty when absent.
std::string declared(std::string_view declaration, std::string_view name) {
    std::size_t at = 0;
    // A hit counts with a blank before it and '=' behind it, blanks between allowed; others are
    // passed over, such as the word inside a longer name. A value without quotes or without its
    // closing quote gives the empty string too, which skip_declaration takes as no encoding
    // declared.
    while ((at = declaration.find(name, at)) != std::string_view::npos) {
        std::size_t next = at + name.size();
        while (next < declaration.size() && is_blank(declaration[next])) ++next;
        const bool whole_word = at > 0 && is_blank(declaration[at - 1]);
        if (whole_word && next < declaration.size() && declaration[next] == '=') {
            ++next;
            while (next < declaration.size() && is_blank(declaration[next])) ++next;
            if (next >= declaration.size()) return {};
            const char quote = declaration[next];
            const std::size_t end = declaration.find(quote, next + 1);
            if ((quote != '"' && quote != '\'') || end == std::string_view::npos) return {};
            return std::string(declaration.substr(next + 1, end - next - 1));
        }
        at = next;
    }
    return {};
}

bool is_utf8_name(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name == "UTF-8" || name == "UTF8";
}

bool skip_declaration(Cursor& cursor, XmlError& error) {
    // The blank behind <?xml tells the declaration from an instruction such as <?xml-stylesheet,
    // which is left to skip_misc. A document without a declaration is read as UTF-8.
    if (!cursor.looking_at("<?xml") || !is_blank(cursor.peek(5))) return true;
    const std::size_t start = cursor.at;
    if (!skip_past(cursor, "?>")) return fault(error, 1, "an XML declaration that never ends");
    const std::string_view declaration = cursor.text.substr(start, cursor.at - start);
    const std::string encoding = declared(declaration, "encoding");
    if (!encoding.empty() && !is_utf8_name(encoding))
        return fault(error, 1, "declares the encoding " + encoding + ", not UTF-8");
    return true;
}

// Comments, processing instructions and blanks outside the root element.
bool skip_misc(Cursor& cursor, XmlError& error) {
    // Runs before and after the root. It stops without a fault at whatever else comes, and the
    // caller decides: take_root wants a start tag there, parse_xml the end of the document.
    for (;;) {
        skip_blanks(cursor);
        if (cursor.looking_at("<!--")) {
            if (!skip_comment(cursor, error)) return false;
        } else if (cursor.looking_at("<?")) {
            if (!skip_instruction(cursor, error)) return false;
        } else if (cursor.looking_at("<!DOCTYPE")) {
            return fault(error, cursor.line,
                         "a document type declaration (DTD), which is not read");
        } else {
            return true;
        }
    }
}

bool take_attribute_value(Cursor& cursor, std::string& value, XmlError& error) {
    const char quote = cursor.peek();
    if (quote != '"' && quote != '\'')
        return fault(error, cursor.line, "an attribute value not in quotes");
    const std::size_t line = cursor.line;
    cursor.advance();
    for (;;) {
        if (cursor.at_end()) return fault(error, line, "an attribute value that never ends");
        const char c = cursor.peek();
        if (c == quote) break;
        if (c == '<') return fault(error, cursor.line, "a '<' inside an attribute value");
        if (c == '&') {
            // take_reference has moved the cursor already, so the loop goes on without another
            // step. What it appends skips the blank rule below: &#10; stays a line feed, where a
            // line end written as such becomes a blank.
            if (!take_reference(cursor, value, error)) return false;
            continue;
        }
        // A line end, CR LF as one, and a tab read as a blank.
        if (c == '\r' && cursor.peek(1) == '\n') cursor.advance();
        value += is_blank(c) ? ' ' : c;
        cursor.advance();
    }
    cursor.advance();
    return true;
}

bool take_attributes(Cursor& cursor, XmlElement& element, XmlError& error) {
    for (;;) {
        // Attributes must be separated: a="1"b="2" is malformed. The blank has to be noted before
        // skip_blanks consumes it.
        const bool blank_before = is_blank(cursor.peek());
        skip_blanks(cursor);
        const char c = cursor.peek();
        if (c == '>' || c == '/' || cursor.at_end()) return true;
        XmlAttribute attribute;
        if (!blank_before || !take_name(cursor, attribute.name))
            return fault(error, cursor.line, "a malformed start tag <" + element.name + ">");
        skip_blanks(cursor);
        if (!cursor.take("="))
            return fault(error, cursor.line, "an attribute " + attribute.name + " without a value");
        skip_blanks(cursor);
        if (!take_attribute_value(cursor, attribute.value, error)) return false;
        if (xml_attribute(element, attribute.name) != nullptr)
            return fault(error, cursor.line,
                         "the attribute " + attribute.name + " twice in <" + element.name + ">");
        element.attributes.push_back(std::move(attribute));
    }
}

// A start tag at '<'; `empty` tells whether it closed itself.
bool take_start_tag(Cursor& cursor, XmlElement& element, bool& empty, XmlError& error) {
    element.line = cursor.line;
    cursor.advance();
    if (!take_name(cursor, element.name))
        return fault(error, element.line, "a '<' that starts no element");
    if (!take_attributes(cursor, element, error)) return false;
    // The '>' has to follow the '/' at once, so "<a/ >" is refused.
    empty = cursor.take("/");
    if (!cursor.take(">"))
        return fault(error, cursor.line, "a start tag <" + element.name + "> that never ends");
    return true;
}

bool take_end_tag(Cursor& cursor, const XmlElement& open, XmlError& error) {
    const std::size_t line = cursor.line;
    cursor.advance(2);  // "</"
    std::string name;
    if (!take_name(cursor, name)) return fault(error, line, "a malformed end tag");
    skip_blanks(cursor);
    if (!cursor.take(">")) return fault(error, line, "an end tag </" + name + "> that never ends");
    if (name != open.name)
        return fault(error, line,
                     "the end tag </" + name + "> where </" + open.name +
                         "> was due (its start tag is on line " + std::to_string(open.line) + ")");
    return true;
}

// Character data up to the next '<': read for its references and dropped.
bool skip_text(Cursor& cursor, XmlError& error) {
    std::string dropped;
    for (;;) {
        const std::size_t stop = cursor.text.find_first_of("<&", cursor.at);
        // Without a stop, the count is at least what is left and advance() halts at the end, where
        // peek() gives NUL and take_root reports the element still open.
        cursor.advance(stop == std::string_view::npos ? cursor.text.size() : stop - cursor.at);
        if (cursor.peek() != '&') return true;
        if (!take_reference(cursor, dropped, error)) return false;
        dropped.clear();
    }
}

// One piece of an element's content; `open` holds the indices of the
// elements not yet ended, innermost last.
bool take_content(Cursor& cursor, XmlDocument& document, std::vector<std::size_t>& open,
                  XmlError& error) {
    // The order matters: comments and CDATA sections start with "<!" too and must be tried before
    // the general refusal. take_root calls this with `open` not empty, which open.back() relies
    // on.
    if (cursor.peek() != '<') return skip_text(cursor, error);
    if (cursor.looking_at("<!--")) return skip_comment(cursor, error);
    if (cursor.looking_at("<?")) return skip_instruction(cursor, error);
    if (cursor.looking_at("<![CDATA[")) {
        const std::size_t line = cursor.line;
        if (!skip_past(cursor, "]]>")) return fault(error, line, "a CDATA section that never ends");
        return true;
    }
    if (cursor.looking_at("<!"))
        return fault(error, cursor.line, "a declaration inside an element");
    if (cursor.looking_at("</")) {
        if (!take_end_tag(cursor, document.elements[open.back()], error)) return false;
        open.pop_back();
        return true;
    }
    XmlElement element;
    bool empty = false;
    if (!take_start_tag(cursor, element, empty, error)) return false;
    // Indices stay valid when the vector grows and moves its elements, which pointers would not.
    // For <a><b/><c/></a>, a is 0, b 1 and c 2, and a's children are 1 and 2. An element that
    // closed itself has no end tag to come, so it is not put on `open`.
    const std::size_t index = document.elements.size();
    document.elements[open.back()].children.push_back(index);
    document.elements.push_back(std::move(element));
    if (!empty) open.push_back(index);
    return true;
}

bool take_root(Cursor& cursor, XmlDocument& document, XmlError& error) {
    if (cursor.at_end()) return fault(error, cursor.line, "no element");
    if (cursor.peek() != '<' || cursor.looking_at("</") || cursor.looking_at("<!"))
        return fault(error, cursor.line, "no element where the document starts");
    XmlElement root;
    bool empty = false;
    if (!take_start_tag(cursor, root, empty, error)) return false;
    document.elements.push_back(std::move(root));
    std::vector<std::size_t> open;
    if (!empty) open.push_back(0);
    // The root's end tag empties `open` and ends the loop; a root that closed itself does not
    // enter it. Nesting costs entries in `open`, not call stack.
    while (!open.empty()) {
        if (cursor.at_end())
            return fault(error, cursor.line,
                         "the document ends inside <" + document.elements[open.back()].name +
                             "> (its start tag is on line " +
                             std::to_string(document.elements[open.back()].line) + ")");
        if (!take_content(cursor, document, open, error)) return false;
    }
    return true;
}

}  // namespace

// After a failure the document may still hold the elements read before the fault, so the result
// has to be checked before it is used.
bool parse_xml(std::string_view bytes, XmlDocument& document, XmlError& error) {
    document.elements.clear();
    error = {};
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return fault(error, 0, "UTF-16, not UTF-8");
    // The mark is taken off so that the declaration, if there is one, starts at the first byte,
    // where skip_declaration looks.
    if (bytes.starts_with(UTF8_MARK)) bytes.remove_prefix(UTF8_MARK.size());
    if (!check_characters(bytes, error)) return false;
    Cursor cursor{bytes};
    if (!skip_declaration(cursor, error) || !skip_misc(cursor, error) ||
        !take_root(cursor, document, error) || !skip_misc(cursor, error))
        return false;
    if (!cursor.at_end())
        return fault(error, cursor.line, "something other than a comment behind the root element");
    return true;
}

// Names match exactly, any prefix included. An absent attribute gives null, an empty one a pointer
// to an empty string; the pointer goes into `element` and lasts until its attributes change.
const std::string* xml_attribute(const XmlElement& element, std::string_view name) {
    for (const XmlAttribute& attribute : element.attributes)
        if (attribute.name == name) return &attribute.value;
    return nullptr;
}
