/*
 * Scans a source line by line for the ancestors its declarations name, tells which are built in,
 * climbs chains of classes until one is met twice, and words the faults as messages for a
 * callback. One scanner serves both the full list of ancestors and the lookup of the first,
 * stopping when its consumer has enough. Which classes are visible and what parent a class has
 * come in as functions, so no library is opened here. The caller turns uses into faults; these
 * become problems, and problems become callback records. Nothing is remembered between calls.
 */
#include "compile.h"

#include <algorithm>
#include <iterator>

#include "text.h"

namespace orcaref {
namespace {

// Every class the vendor's books list, in any version, as a system object
// type that a user class can inherit from. The classes of the vendor's
// extension libraries are not here: a job against orcaref lists a library of
// stand-ins for them. Lower case, sorted, so a binary search answers.
// clang-format off
constexpr std::string_view BUILTIN_CLASSES[] = {
    "adoresultset", "animation", "application", "batchdataobjects", "checkbox", "coderobject",
    "commandbutton", "compressorobject", "connection", "connectobject", "contextinformation",
    "contextkeyword", "corbabadcontext", "corbabadinvorder", "corbabadoperation", "corbabadparam",
    "corbabadtypecode", "corbacommfailure", "corbacurrent", "corbadataconversion", "corbafreemem",
    "corbaimplimit", "corbainitialize", "corbainternal", "corbaintfrepos",
    "corbainvalidtransaction", "corbainvflag", "corbainvident", "corbainvobjref", "corbamarshal",
    "corbanoimplement", "corbanomemory", "corbanopermission", "corbanoresources", "corbanoresponse",
    "corbaobjadapter", "corbaobject", "corbaobjectnotexist", "corbapersiststore",
    "corbasystemexception", "corbatransactionrequired", "corbatransactionrolledback",
    "corbatransient", "corbaunion", "corbaunknown", "corbauserexception", "cplusplus",
    "crypterobject", "datastore", "datawindow", "datawindowchild", "datepicker",
    "dividebyzeroerror", "dotnetassembly", "dotnetobject", "dragobject", "dropdownlistbox",
    "dropdownpicturelistbox", "dwruntimeerror", "dynamicdescriptionarea", "dynamicstagingarea",
    "editmask", "error", "errorlogging", "exception", "extractorobject", "function_object", "graph",
    "graphicobject", "groupbox", "hprogressbar", "hscrollbar", "htrackbar", "httpclient", "inet",
    "inkedit", "inkpicture", "internetresult", "jaguarorb", "jsongenerator", "jsonpackage",
    "jsonparser", "line", "listbox", "listview", "mailsession", "mdiclient", "menu", "menucascade",
    "message", "mimemessage", "mlsync", "mlsynchronization", "monthcalendar", "multilineedit",
    "nonvisualobject", "nullobjecterror", "oauthclient", "oauthrequest", "olecontrol",
    "olecustomcontrol", "oleobject", "oleruntimeerror", "olestorage", "olestream", "oletxnobject",
    "oval", "pbxruntimeerror", "pdfaction", "pdfactionjavascript", "pdfactionnamed",
    "pdfactionresetform", "pdfattachment", "pdfcolor", "pdfcontent", "pdfcontext",
    "pdfdocextractor", "pdfdocument", "pdfdocumentproperties", "pdffont", "pdfformfield",
    "pdfformfieldcheckbox", "pdfformfieldcombobox", "pdfformfieldgroup", "pdfformfieldlistbox",
    "pdfformfieldpushbutton", "pdfformfieldradiobutton", "pdfformfieldradiobuttongroup",
    "pdfformfieldtext", "pdfimage", "pdfimportcontent", "pdfinvisiblecontent", "pdfmodel",
    "pdfmodelobject", "pdfmultilinetext", "pdfobject", "pdfpage", "pdfrichtext", "pdfsecurity",
    "pdfsharedtext", "pdftableofcontents", "pdftableofcontentsitem", "pdftext", "pdftextblock",
    "pdftextlayout", "pdfvisiblecontent", "pdfwatermark", "picture", "picturebutton",
    "picturehyperlink", "picturelistbox", "pipeline", "powerobject", "powerserverlabel",
    "powerserverresult", "profiling", "radiobutton", "rectangle", "remoteobject",
    "resourceresponse", "restclient", "resultset", "resultsets", "ribbonapplicationbuttonitem",
    "ribbonapplicationmenu", "ribbonbar", "ribboncategoryitem", "ribboncheckboxitem",
    "ribboncomboboxitem", "ribbongroupitem", "ribbonlargebuttonitem", "ribbonmenu",
    "ribbonmenuitem", "ribbonpanelitem", "ribbonsmallbuttonitem", "ribbontabbuttonitem",
    "richtextedit", "roundrectangle", "runtimeerror", "service", "singlelineedit", "smtpclient",
    "sslcallback", "sslserviceprovider", "statichyperlink", "statictext", "structure", "tab",
    "tabbedbar", "throwable", "timing", "tokenrequest", "tokenresponse", "tracefile", "tracetree",
    "transaction", "transactionserver", "transport", "treeview", "ulsync", "userobject",
    "vprogressbar", "vscrollbar", "vtrackbar", "webbrowser", "window", "wsconnection",
};
// clang-format on

static_assert(std::is_sorted(std::begin(BUILTIN_CLASSES), std::end(BUILTIN_CLASSES)));
// Sorting alone lets equal neighbours through; in a sorted table duplicates are adjacent, so this
// check proves every name unique.
static_assert(std::adjacent_find(std::begin(BUILTIN_CLASSES), std::end(BUILTIN_CLASSES)) ==
              std::end(BUILTIN_CLASSES));

// Lines are cut at `\n` only, so a CRLF source leaves `\r` at the end of each; without it here, an
// ancestor ending its line would be read as `window\r` and match no class.
constexpr std::string_view BLANKS = " \t\r";

// The next word of `line` from `position`, which moves past it; empty at the
// line's end.
std::string_view next_word(std::string_view line, std::size_t& position) {
    // Once `position` has reached the line's end this finds nothing, so further calls keep giving
    // an empty word.
    const std::size_t start = line.find_first_not_of(BLANKS, position);
    if (start == std::string_view::npos) {
        position = line.size();
        return {};
    }
    // A word that runs to the end of the line has no blank after it; the search then gives `npos`,
    // which the minimum turns into the line's length.
    position = std::min(line.find_first_of(BLANKS, start), line.size());
    return line.substr(start, position - start);
}

// The ancestor of a `global type NAME from ANCESTOR ...` line, or empty.
// Word by word, so that the many lines of a source that are not such a line
// cost a look at their first word.
std::string_view declared_ancestor(std::string_view line) {
    // The calls share `position`, and `||` runs them left to right, so each test sees the word
    // after the previous one. `global type w_a from window` passes `global`, `type`, a non-empty
    // name and `from`, which leaves `window` to be read.
    std::size_t position = 0;
    if (!same_ignoring_case(next_word(line, position), "global") ||
        !same_ignoring_case(next_word(line, position), "type") ||
        next_word(line, position).empty() ||
        !same_ignoring_case(next_word(line, position), "from")) {
        return {};
    }
    // Words after the ancestor are ignored; a line that stops at `from` gives an empty view, which
    // the scan takes as no declaration.
    return next_word(line, position);
}

bool already_named(const std::vector<AncestorUse>& uses, std::string_view ancestor) {
    return std::any_of(uses.begin(), uses.end(), [&](const AncestorUse& use) {
        return same_ignoring_case(use.ancestor, ancestor);
    });
}

// Hands `take` the ancestor of each `global type` line with its line number,
// from the top, while it asks for more.
template <typename Take>
void for_each_declaration(std::string_view source, Take take) {
    std::uint32_t line_number = 0;
    std::size_t start = 0;
    // The bound includes the size itself, so a source that is empty or ends in `\n` yields one
    // last empty line, which declares nothing. A last line without `\n` sets `start` to size + 1,
    // which ends the loop.
    while (start <= source.size()) {
        ++line_number;
        std::size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        const std::string_view ancestor = declared_ancestor(source.substr(start, end - start));
        if (!ancestor.empty() && !take(ancestor, line_number)) return;
        start = end + 1;
    }
}

}  // namespace

std::vector<AncestorUse> ancestor_uses(std::string_view source) {
    std::vector<AncestorUse> uses;
    for_each_declaration(source, [&](std::string_view ancestor, std::uint32_t line_number) {
        // The scan runs from the top, so skipping names already held, whatever their case, keeps
        // the earliest line number and spelling.
        if (!already_named(uses, ancestor)) {
            uses.push_back(AncestorUse{std::string(ancestor), line_number});
        }
        return true;
    });
    return uses;
}

// The result is a view into `source`, so it is valid only as long as the caller keeps that text;
// `ancestor_uses` copies its names instead.
std::string_view first_ancestor(std::string_view source) {
    std::string_view first;
    for_each_declaration(source, [&](std::string_view ancestor, std::uint32_t) {
        first = ancestor;
        return false;
    });
    return first;
}

bool is_builtin_class(std::string_view name) {
    // The table is lower case and the search compares exactly, so `Window` must be folded to
    // `window` first.
    const std::string folded = fold_case(name);
    return std::binary_search(std::begin(BUILTIN_CLASSES), std::end(BUILTIN_CLASSES),
                              std::string_view(folded));
}

std::span<const std::string_view> builtin_classes() { return BUILTIN_CLASSES; }

std::vector<AncestorUse> undefined_ancestors(
    const std::vector<AncestorUse>& uses, const std::function<bool(std::string_view)>& is_visible) {
    std::vector<AncestorUse> undefined;
    for (const AncestorUse& use : uses) {
        // The built-in test comes first, so `is_visible` is never asked about a built-in class.
        if (!is_builtin_class(use.ancestor) && !is_visible(use.ancestor)) {
            undefined.push_back(use);
        }
    }
    return undefined;
}

// With `a` from `b`, `b` from `c` and `c` from `b`, `met` grows from `a` to `a b c`, then `b` is
// found again and `a b c b` is returned. The entry need not be on the loop itself. An entry that
// names itself gives `a a` without a call to `parent_of`.
std::vector<std::string> inheritance_cycle(std::string_view entry, std::string_view ancestor,
                                           const ParentOf& parent_of) {
    std::vector<std::string> met{std::string(entry)};
    std::string next(ancestor);
    while (!next.empty() && !is_builtin_class(next)) {
        // Looked up before the name is added, or each class would match itself; the name is added
        // even when repeated, so that the result shows where the loop closes.
        const bool again = std::any_of(met.begin(), met.end(), [&](const std::string& name) {
            return same_ignoring_case(name, next);
        });
        met.push_back(next);
        if (again) return met;
        // Called once per step, in climbing order; a `parent_of` may rely on this to carry state
        // from one class to the next.
        next = parent_of(met.back());
    }
    return {};
}

std::string fault_text(const AncestorFault& fault) {
    // An empty cycle is what marks an undefined ancestor; one that is not empty holds at least two
    // names, the entry and the repeated class.
    if (fault.cycle.empty()) return "undefined ancestor " + fault.use.ancestor;
    std::string text = "inheritance cycle: " + fault.cycle.front();
    for (std::size_t i = 1; i < fault.cycle.size(); ++i) text += " from " + fault.cycle[i];
    return text;
}

// Each its own number, as a compiler numbers its messages.
std::vector<CompileProblem> compile_problems(std::string_view entry_name,
                                             const std::vector<AncestorFault>& faults) {
    std::vector<CompileProblem> problems;
    for (const AncestorFault& fault : faults) {
        // The number stands for the kind of fault, so several problems of one entry can share it.
        const std::string number = fault.cycle.empty() ? "C0001" : "C0002";
        std::string text(entry_name);
        text += "(" + std::to_string(fault.use.line) + "): error " + number + ": ";
        text += fault_text(fault);
        problems.push_back(CompileProblem{number, std::move(text), fault.use.line});
    }
    return problems;
}

void deliver_compile_problems(const std::vector<CompileProblem>& problems,
                              CompileCallback callback, void* user_data) {
    // Without a callback the messages are dropped; the caller still reports the failure through
    // its own result.
    if (callback == nullptr) return;
    for (const CompileProblem& problem : problems) {
        // These locals must outlive the callback, because the record only borrows their pointers.
        // Both end with the loop step, so a callback that keeps a message has to copy its strings.
        const BoundaryText number = boundary_text(problem.number);
        const BoundaryText text = boundary_text(problem.text);
        CompileMessageRecord message{};
        message.level = 1;
        message.message_number = number.c_str();
        message.message_text = text.c_str();
        // A use records its line but no column, so the column is fixed at 1.
        message.column = 1;
        message.line = problem.line;
        callback(&message, user_data);
    }
}

}  // namespace orcaref
