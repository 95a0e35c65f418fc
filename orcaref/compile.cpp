#include "compile.h"

#include <algorithm>
#include <iterator>

#include "text.h"

namespace orcaref {
namespace {

// Lower case, sorted, so a binary search answers.
// clang-format off
constexpr std::string_view BUILTIN_CLASSES[] = {
    "application", "checkbox", "commandbutton", "connection", "connectobject",
    "contextinformation", "contextkeyword", "datastore",
    "datawindow", "datawindowchild", "dragobject", "dropdownlistbox", "dropdownpicturelistbox",
    "dynamicdescriptionarea", "dynamicstagingarea", "editmask", "error", "errorlogging",
    "exception",
    "function_object", "graph", "graphicobject", "groupbox", "hprogressbar", "hscrollbar",
    "htrackbar", "inet", "internetresult", "line", "listbox", "listview", "mailsession",
    "mdiclient", "menu", "message", "multilineedit", "nonvisualobject", "olecontrol",
    "olecustomcontrol", "oleobject", "olestorage", "olestream", "oval", "picture",
    "picturebutton", "picturehyperlink", "picturelistbox", "pipeline", "powerobject",
    "radiobutton", "rectangle", "richtextedit", "roundrectangle", "runtimeerror", "service",
    "singlelineedit", "statichyperlink", "statictext", "structure", "tab", "throwable",
    "timing", "transaction", "transport", "treeview", "userobject", "vprogressbar",
    "vscrollbar", "vtrackbar", "window",
};
// clang-format on

static_assert(std::is_sorted(std::begin(BUILTIN_CLASSES), std::end(BUILTIN_CLASSES)));

constexpr std::string_view BLANKS = " \t\r";

std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t position = line.find_first_not_of(BLANKS);
    while (position != std::string_view::npos) {
        const std::size_t end = line.find_first_of(BLANKS, position);
        words.push_back(line.substr(position, end - position));
        position = end == std::string_view::npos ? end : line.find_first_not_of(BLANKS, end);
    }
    return words;
}

// The ancestor of a `global type NAME from ANCESTOR ...` line, or empty.
std::string_view declared_ancestor(std::string_view line) {
    const std::vector<std::string_view> words = words_of(line);
    if (words.size() < 5) return {};
    if (!same_ignoring_case(words[0], "global") || !same_ignoring_case(words[1], "type") ||
        !same_ignoring_case(words[3], "from")) {
        return {};
    }
    return words[4];
}

bool already_named(const std::vector<AncestorUse>& uses, std::string_view ancestor) {
    return std::any_of(uses.begin(), uses.end(), [&](const AncestorUse& use) {
        return same_ignoring_case(use.ancestor, ancestor);
    });
}

}  // namespace

std::vector<AncestorUse> ancestor_uses(std::string_view source) {
    std::vector<AncestorUse> uses;
    std::uint32_t line_number = 0;
    std::size_t start = 0;
    while (start <= source.size()) {
        ++line_number;
        std::size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        const std::string_view ancestor = declared_ancestor(source.substr(start, end - start));
        if (!ancestor.empty() && !already_named(uses, ancestor)) {
            uses.push_back(AncestorUse{std::string(ancestor), line_number});
        }
        start = end + 1;
    }
    return uses;
}

bool is_builtin_class(std::string_view name) {
    const std::string folded = fold_case(name);
    return std::binary_search(std::begin(BUILTIN_CLASSES), std::end(BUILTIN_CLASSES),
                              std::string_view(folded));
}

std::vector<AncestorUse> undefined_ancestors(
    const std::vector<AncestorUse>& uses, const std::function<bool(std::string_view)>& is_visible) {
    std::vector<AncestorUse> undefined;
    for (const AncestorUse& use : uses) {
        if (!is_builtin_class(use.ancestor) && !is_visible(use.ancestor)) {
            undefined.push_back(use);
        }
    }
    return undefined;
}

std::vector<CompileProblem> compile_problems(std::string_view entry_name,
                                             const std::vector<AncestorUse>& undefined) {
    std::vector<CompileProblem> problems;
    for (const AncestorUse& use : undefined) {
        std::string text(entry_name);
        text += "(" + std::to_string(use.line) + "): error C0001: undefined ancestor ";
        text += use.ancestor;
        problems.push_back(CompileProblem{std::move(text), use.line});
    }
    return problems;
}

void deliver_compile_problems(const std::vector<CompileProblem>& problems,
                              CompileCallback callback, void* user_data) {
    if (callback == nullptr) return;
    const BoundaryText number = boundary_text("C0001");
    for (const CompileProblem& problem : problems) {
        const BoundaryText text = boundary_text(problem.text);
        CompileMessageRecord message{};
        message.level = 1;
        message.message_number = number.c_str();
        message.message_text = text.c_str();
        message.column = 1;
        message.line = problem.line;
        callback(&message, user_data);
    }
}

}  // namespace orcaref
