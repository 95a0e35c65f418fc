// The compile rule: which lines name an ancestor, which ancestors are
// defined, the messages for those that are not, and the multi-pass rebuild.
#include "compile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "orcaref_testing.h"
#include "platform/platform.h"

namespace {

using namespace orcaref_testing;

// One row serves two tests: AncestorUses checks both the word and its line, FirstAncestor checks
// just the word.
struct AncestorCase {
    const char* source;
    const char* ancestor;  // empty: the source names none
    // Counted from 1. Rows without an ancestor hold 0, which is not compared, because the test
    // leaves such a row before it reads a line.
    std::uint32_t line;
};

const AncestorCase ANCESTOR_CASES[] = {
    {"global type w_main from window", "window", 1},
    {"GLOBAL Type w_main FROM Window\r\n", "Window", 1},
    {"  \tglobal\t type  w_main \t from   window  ", "window", 1},
    {"forward\r\nglobal type u_x from u_base within w_main\r\n", "u_base", 2},
    {"\n\n\nglobal type a from b`c", "b`c", 4},
    {"global type w_main from", "", 0},
    {"global type w_main window", "", 0},
    {"shared type w_main from window", "", 0},
    {"// global type w_main from window", "", 0},
    {"type w_main from window within x", "", 0},
    {"", "", 0},
};

TEST(AncestorUses, FindsTheWordAfterFromOnGlobalTypeLines) {
    for (const AncestorCase& example : ANCESTOR_CASES) {
        SCOPED_TRACE(example.source);
        const auto uses = orcaref::ancestor_uses(example.source);
        // A row without an ancestor must end here, since uses[0] below would read from an empty
        // vector.
        if (*example.ancestor == '\0') {
            EXPECT_TRUE(uses.empty());
            continue;
        }
        // A fatal check, because the next two lines index the vector. When it fails it leaves the
        // whole test, so the rows after this one are not tried.
        ASSERT_EQ(uses.size(), 1u);
        // The comparison is exact, so the ancestor must come back as the source spells it:
        // "Window" in the second row, not "window".
        EXPECT_EQ(uses[0].ancestor, example.ancestor);
        EXPECT_EQ(uses[0].line, example.line);
    }
}

TEST(FirstAncestor, IsTheFirstOfTheAncestorUses) {
    for (const AncestorCase& example : ANCESTOR_CASES) {
        EXPECT_EQ(orcaref::first_ancestor(example.source), example.ancestor) << example.source;
    }
    // u_y sorts after u_x but stands earlier in the source, so a result picked by name order
    // instead of position would fail here.
    EXPECT_EQ(orcaref::first_ancestor("global type a from u_y\nglobal type a from u_x\n"), "u_y");
}

TEST(AncestorUses, NamesEachAncestorOnceAtItsFirstLine) {
    const auto uses = orcaref::ancestor_uses(
        "global type a from u_x\nglobal type b from U_X\nglobal type c from u_y\n");
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses[0].line, 1u);
    EXPECT_EQ(uses[1].ancestor, "u_y");
    EXPECT_EQ(uses[1].line, 3u);
}

TEST(BuiltinClasses, AreKnownWhateverTheirCase) {
    for (const char* name :
         {"window", "NonVisualObject", "DATASTORE", "commandbutton", "tab", "function_object",
          "dynamicstagingarea", "internetresult", "ContextKeyword", "service", "ErrorLogging"}) {
        EXPECT_TRUE(orcaref::is_builtin_class(name)) << name;
    }
    // "windows" is a built-in name with one letter more, so a lookup that matched by prefix would
    // wrongly accept it. The empty name must be refused as well.
    for (const char* name : {"w_main", "windows", "", "u_base"}) {
        EXPECT_FALSE(orcaref::is_builtin_class(name)) << name;
    }
}

TEST(BuiltinClasses, HoldEverySystemClassAUserClassInheritsFrom) {
    for (const char* name :
         {"monthcalendar", "CoderObject", "DATEPICKER", "dotnetobject", "HttpClient", "restclient",
          "RibbonBar", "webbrowser", "message", "pdfaction", "corbaunknown", "adoresultset"}) {
        EXPECT_TRUE(orcaref::is_builtin_class(name)) << name;
    }
    // Those of the vendor's extension libraries get stand-ins, not a place here.
    for (const char* name : {"pbdom_document", "soapconnection", "pbdom_object"}) {
        EXPECT_FALSE(orcaref::is_builtin_class(name)) << name;
    }
    const auto classes = orcaref::builtin_classes();
    // This pins the size of the table. Adding or removing a built-in class means changing this
    // number too, so a name lost or doubled by accident shows up here.
    EXPECT_EQ(classes.size(), 207u);
    for (const std::string_view name : classes) {
        std::string upper(name);
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF, which a plain char can hold.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(orcaref::is_builtin_class(upper)) << upper;
    }
}

// Classes and the parent each names; a class missing from the map is defined
// nowhere.
struct CycleCase {
    const char* what;
    // Keys must be in lower case, because the lookup in the test folds a name before it searches.
    // The values may have any case, as in the row where "c" leads to "A".
    std::map<std::string, std::string> parents;
    const char* entry;
    // Handed over directly and not looked up in the map, which is why the row with an empty map
    // can still describe a class that names itself.
    const char* ancestor;
    // The whole path from the entry to the repeated class, each name in the spelling it was met
    // in; empty when the climb ends without a repeat.
    std::vector<std::string> cycle;
};

// In "above the entry" the climb from e goes to a, then b, then a again, so the repeat is a and
// not the entry itself. In the last row the map gives window the parent "a", yet no cycle is
// expected: a built-in class ends the climb whatever the map says of it.
const CycleCase CYCLE_CASES[] = {
    {"two classes", {{"a", "b"}, {"b", "a"}}, "a", "b", {"a", "b", "a"}},
    {"a class of its own", {}, "a", "A", {"a", "A"}},
    {"above the entry", {{"a", "b"}, {"b", "a"}}, "e", "a", {"e", "a", "b", "a"}},
    {"letter case", {{"b", "c"}, {"c", "A"}}, "a", "B", {"a", "B", "c", "A"}},
    {"a chain to a built-in class", {{"b", "c"}, {"c", "NonVisualObject"}}, "a", "b", {}},
    {"a chain to an undefined class", {{"b", "c"}}, "a", "b", {}},
    {"a built-in ancestor", {{"window", "a"}}, "a", "window", {}},
};

TEST(InheritanceCycle, NamesTheClassesUpToTheFirstMetTwice) {
    for (const CycleCase& example : CYCLE_CASES) {
        int steps = 0;
        const auto cycle =
            orcaref::inheritance_cycle(example.entry, example.ancestor, [&](std::string_view name) {
                // Counts the lookups, so that a climb that finds the right answer but goes on
                // asking for parents is noticed too.
                ++steps;
                // Names arrive as the sources spell them, for example "B", while the map is keyed
                // by "b"; without the folding the letter case row would find no parent and no
                // cycle.
                std::string folded(name);
                for (char& c : folded) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                const auto parent = example.parents.find(folded);
                // An empty string tells the climb that the class has no known parent, which ends
                // it without a cycle.
                return parent == example.parents.end() ? std::string() : parent->second;
            });
        EXPECT_EQ(cycle, example.cycle) << example.what;
        // No row has more than two parents in its map, so a climb that stops at the first repeat
        // or the first unknown class stays within three lookups.
        EXPECT_LE(steps, 3) << example.what;
    }
}

using Compile = OrcarefTest;

// The second source has no global type line, so there is no ancestor to look for and nothing that
// could fail.
TEST_F(Compile, BuiltinAncestorAndNoDeclarationBothCompile) {
    ASSERT_EQ(create("a.pbl"), 0);
    EXPECT_EQ(import("a.pbl", "w_main", 7, window_source("w_main", "Window")), 0);
    EXPECT_EQ(import("a.pbl", "f_free", 3, "function integer f_free()\r\n"), 0);
    EXPECT_TRUE(compiled("a.pbl", "w_main", 7));
    EXPECT_TRUE(compiled("a.pbl", "f_free", 3));
}

// Holds the latest message and the number of calls. The texts are std::string, so they are copied
// out of the record and can be checked after the import has returned.
struct CallbackSeen {
    std::int32_t level = 0;
    std::string number;
    std::string text;
    std::uint32_t column = 0;
    std::uint32_t line = 0;
    int calls = 0;
};

void TARVIK_WINAPI record_message(OrcaCompileMessage* message, void* user_data) {
    // The cast is unchecked: whoever passes record_message as the callback must pass a
    // CallbackSeen as the user data.
    auto* seen = static_cast<CallbackSeen*>(user_data);
    seen->level = message->level;
    seen->number = message->message_number;
    seen->text = message->message_text;
    seen->column = message->column;
    seen->line = message->line;
    // A later message overwrites the fields of an earlier one, so the tests check that the count
    // is 1 before they rely on them.
    ++seen->calls;
}

TEST_F(Compile, UndefinedAncestorIsReportedWithItsLineAndStillStored) {
    ASSERT_EQ(create("a.pbl"), 0);
    const std::string source =
        "$PBExportHeader$w_child.srw\r\nforward\r\n" + window_source("w_child", "w_parent");
    CallbackSeen seen;
    EXPECT_EQ(
        PBORCA_CompileEntryImport(session_, "a.pbl", "w_child", 7, nullptr, source.c_str(),
                                  static_cast<std::int32_t>(source.size()), record_message, &seen),
        -11);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.level, 1);
    EXPECT_EQ(seen.number, "C0001");
    EXPECT_EQ(seen.text, "w_child(3): error C0001: undefined ancestor w_parent");
    EXPECT_EQ(seen.column, 1u);
    EXPECT_EQ(seen.line, 3u);
    // The session's error text is worded apart from the callback's message: it quotes the entry
    // and carries neither line nor message number.
    EXPECT_EQ(error_text(), "entry \"w_child\" does not compile: undefined ancestor w_parent");

    // The result -11 does not mean that nothing was written. The source is kept byte for byte, and
    // the missing compiled flag is what marks the failure.
    EXPECT_EQ(exported("a.pbl", "w_child", 7), source);
    EXPECT_FALSE(compiled("a.pbl", "w_child", 7));
    EXPECT_EQ(import("a.pbl", "w_child", 7, source), -11);  // a null callback hears nothing
}

TEST_F(Compile, AncestorMustBeACompiledEntryOfTheLibraryOrTheList) {
    ASSERT_EQ(create("a.pbl"), 0);
    ASSERT_EQ(create("base.pbl"), 0);
    ASSERT_EQ(create("other.pbl"), 0);
    ASSERT_EQ(import("base.pbl", "u_base", 6, window_source("u_base", "userobject")), 0);
    ASSERT_EQ(import("other.pbl", "u_other", 6, window_source("u_other", "userobject")), 0);
    // u_broken is stored but not compiled, which sets up the case below of an ancestor that exists
    // and still does not count.
    ASSERT_EQ(import("a.pbl", "u_broken", 6, window_source("u_broken", "u_none")), -11);

    // No list is set yet, so u_base in base.pbl is out of reach although that library exists and
    // the class in it compiled.
    EXPECT_EQ(import("a.pbl", "w_1", 7, window_source("w_1", "U_BASE")), -11);
    EXPECT_EQ(import("a.pbl", "w_2", 7, window_source("w_2", "u_broken")), -11);
    ASSERT_EQ(set_list({"a.pbl", "base.pbl"}), 0);
    // The same import passes once base.pbl is on the list, and U_BASE finds u_base whatever the
    // letter case.
    EXPECT_EQ(import("a.pbl", "w_1", 7, window_source("w_1", "U_BASE")), 0);
    EXPECT_EQ(import("a.pbl", "w_3", 7, window_source("w_3", "u_other")), -11);
    // other.pbl is not on the list, but the library that receives the entry is searched as well,
    // so u_other is found next to w_4.
    EXPECT_EQ(import("other.pbl", "w_4", 7, window_source("w_4", "u_other")), 0);
}

// The session remembers where in the list it found a class; a class that
// has moved since, or a list set anew, must not mislead it.
TEST_F(Compile, AnAncestorIsFoundWhereItIsNowNotWhereItWas) {
    for (const char* library : {"a.pbl", "b.pbl", "c.pbl"}) ASSERT_EQ(create(library), 0);
    ASSERT_EQ(set_list({"a.pbl", "b.pbl", "c.pbl"}), 0);
    ASSERT_EQ(import("b.pbl", "u_base", 6, window_source("u_base", "userobject")), 0);
    ASSERT_EQ(import("a.pbl", "w_1", 7, window_source("w_1", "u_base")), 0);

    // The class goes from b.pbl, where it was just found, and then turns up in c.pbl. The two
    // regenerations must fail and then pass, so neither the old place nor the failure may be
    // remembered as still true.
    ASSERT_EQ(PBORCA_LibraryEntryDelete(session_, "b.pbl", "u_base", 6), 0);
    EXPECT_EQ(PBORCA_CompileEntryRegenerate(session_, "a.pbl", "w_1", 7, nullptr, nullptr), -11);
    ASSERT_EQ(import("c.pbl", "u_base", 6, window_source("u_base", "userobject")), 0);
    EXPECT_EQ(PBORCA_CompileEntryRegenerate(session_, "a.pbl", "w_1", 7, nullptr, nullptr), 0);

    // Dropping c.pbl from the list takes u_base away although its file is untouched. The next list
    // brings it back in first place instead of third, so a remembered position would point at the
    // wrong library.
    ASSERT_EQ(set_list({"a.pbl", "b.pbl"}), 0);
    EXPECT_EQ(PBORCA_CompileEntryRegenerate(session_, "a.pbl", "w_1", 7, nullptr, nullptr), -11);
    ASSERT_EQ(set_list({"c.pbl", "a.pbl", "b.pbl"}), 0);
    EXPECT_EQ(PBORCA_CompileEntryRegenerate(session_, "a.pbl", "w_1", 7, nullptr, nullptr), 0);
}

TEST_F(Compile, RegenerateFollowsTheAncestorsCurrentState) {
    ASSERT_EQ(create("a.pbl"), 0);
    ASSERT_EQ(import("a.pbl", "w_child", 7, window_source("w_child", "w_parent")), -11);
    std::vector<Message> messages;
    EXPECT_EQ(
        PBORCA_CompileEntryRegenerate(session_, "a.pbl", "W_CHILD", 7, collect_messages, &messages),
        -11);
    ASSERT_EQ(messages.size(), 1u);
    // The message repeats the name as the caller wrote it, W_CHILD, while the entry was stored as
    // w_child; finding it does not depend on letter case.
    EXPECT_EQ(messages[0].text, "W_CHILD(1): error C0001: undefined ancestor w_parent");

    ASSERT_EQ(import("a.pbl", "w_parent", 7, window_source("w_parent")), 0);
    EXPECT_EQ(PBORCA_CompileEntryRegenerate(session_, "a.pbl", "w_child", 7, nullptr, nullptr), 0);
    EXPECT_TRUE(compiled("a.pbl", "w_child", 7));

    ASSERT_EQ(PBORCA_LibraryEntryDelete(session_, "a.pbl", "w_parent", 7), 0);
    EXPECT_EQ(PBORCA_CompileEntryRegenerate(session_, "a.pbl", "w_child", 7, nullptr, nullptr),
              -11);
    // A failed regeneration takes away the flag that the successful one before had set; the entry
    // itself stays.
    EXPECT_FALSE(compiled("a.pbl", "w_child", 7));
}

// A library of the list changed from outside between two calls, in each
// way a file changes: the next call sees it, even one that only looks for an
// ancestor there. `holding` is true when the change gives the library its
// u_base, false when it takes it away; `with` and `without` are the bytes of
// a library with u_base and of one with another entry instead, of the same
// size when `same_size`.
struct OutsideChange {
    const char* name;
    bool same_size;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    // Whatever a change needs comes in as arguments, and just the first one uses the other
    // session.
    void (*apply)(OrcaHandle other, bool holding, const std::string& with,
                  const std::string& without);
};

const std::filesystem::path SHARED = "shared.pbl";

const OutsideChange OUTSIDE_CHANGES[] = {
    {"another session appends and deletes", false,
     [](OrcaHandle other, bool holding, const std::string&, const std::string&) {
         const std::string source = window_source("u_base", "userobject");
         const std::int32_t result =
             holding ? PBORCA_CompileEntryImport(
                           other, "shared.pbl", "u_base", 6, nullptr, source.data(),
                           static_cast<std::int32_t>(source.size()), nullptr, nullptr)
                     : PBORCA_LibraryEntryDelete(other, "shared.pbl", "u_base", 6);
         // A fatal check is allowed here because the lambda returns void, but it leaves the lambda
         // and not the test, which then goes on to its own check of the result.
         ASSERT_EQ(result, 0);
     }},
    {"a copy over the file", false,
     [](OrcaHandle, bool holding, const std::string& with, const std::string& without) {
         write_file(SHARED, holding ? with : without);
     }},
    {"a file renamed into place", false,
     [](OrcaHandle, bool holding, const std::string& with, const std::string& without) {
         write_file("shared.new", holding ? with : without);
         // The rename replaces the existing file, so the path now leads to a different file than
         // the one the session last looked at.
         std::filesystem::rename("shared.new", SHARED);
     }},
    {"a write in place of the same size", true,
     [](OrcaHandle, bool holding, const std::string& with, const std::string& without) {
         // Opening for both reading and writing keeps the existing content; writing alone would
         // empty the file first and make this a change of size.
         std::fstream file(SHARED, std::ios::in | std::ios::out | std::ios::binary);
         // The length of `with` serves for both texts, which holds because the test has asserted
         // equal sizes for this row. The stream writes out and closes when the lambda ends, before
         // the next call looks at the file.
         file.write((holding ? with : without).data(), static_cast<std::streamsize>(with.size()));
     }},
};

// Joins the common fixture with a parameter, so that each row of the table runs as a test of its
// own, with its own setup.
class OutsideChanges : public OrcarefTest, public ::testing::WithParamInterface<OutsideChange> {};

TEST_P(OutsideChanges, AreSeenAtTheNextCall) {
    const OutsideChange& change = GetParam();
    ASSERT_EQ(create("with.pbl"), 0);
    ASSERT_EQ(create("without.pbl"), 0);
    ASSERT_EQ(import("with.pbl", "u_base", 6, window_source("u_base", "userobject")), 0);
    // u_basx has the six letters of u_base, so the two libraries come out equally long; u_another
    // is three letters longer and makes the sizes differ.
    const std::string other_name = change.same_size ? "u_basx" : "u_another";
    ASSERT_EQ(import("without.pbl", other_name, 6, window_source(other_name, "userobject")), 0);
    const std::string with = read_file("with.pbl");
    const std::string without = read_file("without.pbl");
    ASSERT_EQ(with.size() == without.size(), change.same_size);
    // The shared library starts without u_base, which is why the import of w_child below has to
    // fail and the loop begins by giving the class.
    write_file(SHARED, without);
    // The same size written in place within one tick of the clock leaves the
    // file's stamp as it was: only the system's change reports tell.
    if (change.same_size &&
        platform::watch_file(std::filesystem::absolute(SHARED).string().c_str()) < 0) {
        GTEST_SKIP() << "the system reports no changes to this file";
    }
    ASSERT_EQ(create("a.pbl"), 0);
    ASSERT_EQ(set_list({"a.pbl", "shared.pbl"}), 0);
    ASSERT_EQ(import("a.pbl", "w_child", 7, window_source("w_child", "u_base")), -11);
    const OrcaHandle other = PBORCA_SessionOpen();

    // The expected results before and after each change are -11 and 0, then 0 and -11, then -11
    // and 0. The third round shows that a change is still noticed after earlier ones have been.
    for (const bool holding : {true, false, true}) {
        // A call that changes nothing first: the library was looked at since
        // its last change, and only the change below can tell the next call.
        ASSERT_EQ(PBORCA_CompileEntryRegenerate(session_, "a.pbl", "w_child", 7, nullptr, nullptr),
                  holding ? -11 : 0);
        change.apply(other, holding, with, without);
        EXPECT_EQ(PBORCA_CompileEntryRegenerate(session_, "a.pbl", "w_child", 7, nullptr, nullptr),
                  holding ? 0 : -11)
            << change.name << (holding ? ", giving u_base" : ", taking u_base away");
    }
    PBORCA_SessionClose(other);
}

INSTANTIATE_TEST_SUITE_P(Compile, OutsideChanges, ::testing::ValuesIn(OUTSIDE_CHANGES));

TEST_F(Compile, ObjectsOfTheNewerSystemClassesCompile) {
    ASSERT_EQ(create("a.pbl"), 0);
    for (const char* ancestor : {"monthcalendar", "coderobject", "datepicker", "dotnetobject",
                                 "httpclient", "RestClient", "ribbonbar", "webbrowser"}) {
        // The name keeps the spelling of the list, so "RestClient" yields u_RestClient, the entry
        // that u_json inherits from after the loop.
        const std::string name = std::string("u_") + ancestor;
        EXPECT_EQ(import("a.pbl", name, 6, window_source(name, ancestor)), 0) << ancestor;
    }
    EXPECT_EQ(import("a.pbl", "u_json", 6, window_source("u_json", "u_RestClient")), 0);
    EXPECT_TRUE(compiled("a.pbl", "u_json", 6));
}

// With `a` built from nonvisualobject and `b` from `a`, `a` imported again
// as from `b` finds `b` compiled from before: the climb refuses it, and `b`
// too when it is compiled again.
TEST_F(Compile, AClassWhoseAncestryLeadsBackToItselfIsRefused) {
    ASSERT_EQ(create("a.pbl"), 0);
    ASSERT_EQ(create("b.pbl"), 0);
    ASSERT_EQ(set_list({"a.pbl", "b.pbl"}), 0);
    ASSERT_EQ(import("a.pbl", "a", 6, window_source("a", "nonvisualobject")), 0);
    ASSERT_EQ(import("b.pbl", "b", 6, window_source("b", "a")), 0);

    const std::string source = "forward\r\n" + window_source("a", "b");
    CallbackSeen seen;
    EXPECT_EQ(
        PBORCA_CompileEntryImport(session_, "a.pbl", "a", 6, nullptr, source.c_str(),
                                  static_cast<std::int32_t>(source.size()), record_message, &seen),
        -11);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.number, "C0002");
    // The climb goes from a to b by the new source, and from b back to a by the source stored in
    // b.pbl.
    EXPECT_EQ(seen.text, "a(2): error C0002: inheritance cycle: a from b from a");
    EXPECT_EQ(seen.line, 2u);
    EXPECT_EQ(error_text(), "entry \"a\" does not compile: inheritance cycle: a from b from a");
    EXPECT_FALSE(compiled("a.pbl", "a", 6));

    std::vector<Message> messages;
    // The refused source of a was stored, so b now climbs through it to itself. The path opens
    // with the caller's spelling B and ends with b as a's source writes it.
    EXPECT_EQ(PBORCA_CompileEntryRegenerate(session_, "b.pbl", "B", 6, collect_messages, &messages),
              -11);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "B(1): error C0002: inheritance cycle: B from a from b");
    EXPECT_FALSE(compiled("b.pbl", "b", 6));
    EXPECT_EQ(PBORCA_CompileEntryRegenerate(session_, "a.pbl", "a", 6, nullptr, nullptr), -11);

    // A class above the cycle is refused by it; one beside it is not.
    messages.clear();
    // e is not part of the cycle, but its climb meets a twice, so the path runs on from e until
    // that second a.
    EXPECT_EQ(import("a.pbl", "e", 6, window_source("e", "a"), &messages), -11);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "e(1): error C0002: inheritance cycle: e from a from b from a");
    EXPECT_EQ(import("a.pbl", "u_ok", 6, window_source("u_ok", "userobject")), 0);

    // Mended, both compile again.
    EXPECT_EQ(import("a.pbl", "a", 6, window_source("a", "nonvisualobject")), 0);
    // The stored source of b was right all along, so regenerating it is enough. It has to come
    // after the import of a, since an ancestor counts only when it is compiled.
    EXPECT_EQ(PBORCA_CompileEntryRegenerate(session_, "b.pbl", "b", 6, nullptr, nullptr), 0);
}

TEST_F(Compile, AClassOfItsOwnAncestryIsRefused) {
    ASSERT_EQ(create("a.pbl"), 0);
    std::vector<Message> messages;
    EXPECT_EQ(
        import("a.pbl", "u_self", 6,
               window_source("u_self", "u_base") + window_source("u_self", "U_SELF"), &messages),
        -11);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "u_self(1): error C0001: undefined ancestor u_base");
    EXPECT_EQ(messages[1].text, "u_self(3): error C0002: inheritance cycle: u_self from U_SELF");
    EXPECT_EQ(error_text(), "entry \"u_self\" does not compile: undefined ancestor u_base");
}

TEST_F(Compile, BinaryPartsAreNeverCompiled) {
    ASSERT_EQ(create("a.pbl"), 0);
    // w_nowhere is defined in no library, yet the import succeeds, because the ancestor rule is
    // not applied to entries of this type.
    EXPECT_EQ(import("a.pbl", "w_x", 11, window_source("w_x", "w_nowhere")), 0);
}

// ---- rebuild ------------------------------------------------------------------

class Rebuild : public OrcarefTest {
protected:
    // A chain spread over two libraries and imported child first, so nothing
    // but the root compiles on import.
    void SetUp() override {
        // The override replaces the base fixture's setup, which therefore has to be called by hand
        // before anything else.
        OrcarefTest::SetUp();
        ASSERT_EQ(create("a.pbl"), 0);
        ASSERT_EQ(create("b.pbl"), 0);
        // The chain runs w_4, w_3, u_2, u_1 and changes library at every step. With no list set, a
        // parent in the other library could not be found even if it were already there.
        ASSERT_EQ(import("a.pbl", "w_4", 7, window_source("w_4", "w_3")), -11);
        ASSERT_EQ(import("b.pbl", "w_3", 7, window_source("w_3", "u_2")), -11);
        ASSERT_EQ(import("a.pbl", "u_2", 6, window_source("u_2", "u_1")), -11);
        ASSERT_EQ(import("b.pbl", "u_1", 6, window_source("u_1", "userobject")), 0);
    }
};

TEST_F(Rebuild, CompilesInAsManyPassesAsNeeded) {
    ASSERT_EQ(set_list({"a.pbl", "b.pbl"}), 0);
    std::vector<Message> messages;
    EXPECT_EQ(PBORCA_ApplicationRebuild(session_, 2, collect_messages, &messages), 0);
    // w_4 in a.pbl has to wait for w_3 in b.pbl. A failure that a later pass mends must not reach
    // the callback, so a rebuild that succeeds in the end reports nothing.
    EXPECT_TRUE(messages.empty());
    for (const auto& [library, name, type] : std::vector<std::tuple<const char*, const char*, int>>{
             {"a.pbl", "w_4", 7}, {"b.pbl", "w_3", 7}, {"a.pbl", "u_2", 6}}) {
        EXPECT_TRUE(compiled(library, name, type)) << name;
    }
}

TEST_F(Rebuild, ReportsWhatStillFailsOnceEach) {
    // Giving the root an undefined ancestor breaks the whole chain, so all four of its entries
    // fail, each blaming its own direct parent.
    ASSERT_EQ(import("b.pbl", "u_1", 6, window_source("u_1", "u_0")), -11);
    ASSERT_EQ(import("a.pbl", "w_ok", 7, window_source("w_ok")), 0);
    // a.pbl is listed twice on purpose. Its two failing entries must still be reported and counted
    // once, which makes 4 in all and not 6.
    ASSERT_EQ(set_list({"a.pbl", "b.pbl", "a.pbl"}), 0);
    std::vector<Message> messages;
    EXPECT_EQ(PBORCA_ApplicationRebuild(session_, 0, collect_messages, &messages), -11);
    std::vector<std::string> texts;
    for (const Message& message : messages) texts.push_back(message.text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "u_2(1): error C0001: undefined ancestor u_1",
                         "w_4(1): error C0001: undefined ancestor w_3",
                         "u_1(1): error C0001: undefined ancestor u_0",
                         "w_3(1): error C0001: undefined ancestor u_2",
                     }));
    EXPECT_EQ(error_text(), "4 entries do not compile");
    EXPECT_TRUE(compiled("a.pbl", "w_ok", 7));
}

TEST_F(Rebuild, ClearsTheFlagOfEntriesThatNoLongerCompile) {
    ASSERT_EQ(set_list({"a.pbl", "b.pbl"}), 0);
    ASSERT_EQ(PBORCA_ApplicationRebuild(session_, 1, nullptr, nullptr), 0);
    ASSERT_EQ(PBORCA_LibraryEntryDelete(session_, "b.pbl", "u_1", 6), 0);
    EXPECT_EQ(PBORCA_ApplicationRebuild(session_, 1, nullptr, nullptr), -11);
    // w_4 is three steps below the deleted class and its direct parent still exists, so the
    // rebuild must carry the loss down the chain instead of trusting flags set before.
    EXPECT_FALSE(compiled("a.pbl", "w_4", 7));
}

TEST_F(Rebuild, NamesEachCycleFromEveryClassItHolds) {
    // This closes a ring of u_2 and u_1, with w_3 and w_4 hanging below it. At this point the
    // import fails already because u_2 is in a library that cannot be reached without a list.
    ASSERT_EQ(import("b.pbl", "u_1", 6, window_source("u_1", "u_2")), -11);
    ASSERT_EQ(import("a.pbl", "u_self", 6, window_source("u_self", "u_self")), -11);
    ASSERT_EQ(set_list({"a.pbl", "b.pbl"}), 0);
    std::vector<Message> messages;
    EXPECT_EQ(PBORCA_ApplicationRebuild(session_, 0, collect_messages, &messages), -11);
    std::vector<std::string> texts;
    for (const Message& message : messages) texts.push_back(message.text);
    // Entries below the ring are named with their full path into it: w_4 passes w_3, u_2 and u_1
    // before u_2 comes up again. The entries of a.pbl come before those of b.pbl, as the list has
    // them.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "u_2(1): error C0002: inheritance cycle: u_2 from u_1 from u_2",
                         "u_self(1): error C0002: inheritance cycle: u_self from u_self",
                         "w_4(1): error C0002: inheritance cycle: w_4 from w_3 from u_2 from u_1 "
                         "from u_2",
                         "u_1(1): error C0002: inheritance cycle: u_1 from u_2 from u_1",
                         "w_3(1): error C0002: inheritance cycle: w_3 from u_2 from u_1 from u_2",
                     }));
    EXPECT_FALSE(compiled("b.pbl", "u_1", 6));
}

TEST_F(Rebuild, AnEmptyListIsNoList) {
    ASSERT_EQ(set_list({"a.pbl"}), 0);
    // Setting an empty list replaces the earlier one instead of leaving it in force, so the
    // rebuild has no libraries to work on and returns -7, not success.
    ASSERT_EQ(set_list({}), 0);
    EXPECT_EQ(PBORCA_ApplicationRebuild(session_, 0, nullptr, nullptr), -7);
}

}  // namespace
