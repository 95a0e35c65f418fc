// The readers of .pbproj and .pbsln files and the XML reader beneath them:
// what a project and a solution give, what XML they take, and the reasons
// they give for what they refuse.
#include "target/solution_file.h"

#include "target/xml_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Drives read_project and read_solution with XML held in string literals, then compares the filled
// structure, or the exact refusal text, with what the case expects. The name passed beside the
// text serves as the label in errors, so these cases need no file on disk; one test writes a
// project to a temporary folder and reads it back. The last tests call parse_xml alone and look at
// its flat element list. MARK is the UTF-8 byte order mark and must stay above
// FIRST_GENERATION_PROJECT, whose initializer copies it while the globals are built in order.
const std::string MARK = "\xEF\xBB\xBF";

// The example as the IDE writes it: a mark, the declaration, LF.
const std::string FIRST_GENERATION_PROJECT =
    MARK +
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
    "<Project>\n"
    "  <Type Name=\"pb\"/>\n"
    "  <Application Name=\"pfcexamp\"/>\n"
    "  <DeployConfigurations OutputDirectory=\"Build\\bin\\$(ConfigurationName)\">\n"
    "    <DeployConfiguration Name=\"p_pfcexamp_exe\" "
    "Path=\"examples\\appexamp.pbl\\p_pfcexamp_exe.srj\"/>\n"
    "  </DeployConfigurations>\n"
    "  <Libraries AppEntry=\"examples\\appexamp.pbl\">\n"
    "    <Library Path=\"examples\\appexamp.pbl\"/>\n"
    "    <Library Path=\"pfc libs\\pfcmain.pbl\"/>\n"
    "    <Library Path=\"..\\common\\shared\\shared.pbl\"/>\n"
    "    <Library Path=\"q:\\apps\\auth\\auth.pbd\"/>\n"
    "  </Libraries>\n"
    "  <Sources>\n"
    "    <Source Path=\"examples\\appexamp.pbl\\pfcexamp.sra\"/>\n"
    "    <Source Path=\"pfc libs\\pfcmain.pbl\\pfc_u_oc.sru\"/>\n"
    "  </Sources>\n"
    "</Project>\n";

// Paths come back as the text spells them: backslashes stay, the "..\common" path is not resolved,
// the drive path is kept and $(ConfigurationName) is not expanded. The order of the entries is
// checked too, because the vectors are compared element by element.
TEST(SolutionFile, AFirstGenerationProjectGivesEveryPartAsWritten) {
    Project project;
    std::string error;
    // A failed read ends the test here with the reader's reason in the output, since the fields
    // below mean nothing without it.
    ASSERT_TRUE(read_project(FIRST_GENERATION_PROJECT, "app.pbproj", project, error)) << error;
    EXPECT_EQ(project.application, "pfcexamp");
    EXPECT_EQ(project.application_library, "examples\\appexamp.pbl");
    EXPECT_EQ(
        project.libraries,
        (std::vector<std::string>{"examples\\appexamp.pbl", "pfc libs\\pfcmain.pbl",
                                  "..\\common\\shared\\shared.pbl", "q:\\apps\\auth\\auth.pbd"}));
    EXPECT_TRUE(project.lists_sources);
    EXPECT_EQ(project.sources, (std::vector<std::string>{"examples\\appexamp.pbl\\pfcexamp.sra",
                                                         "pfc libs\\pfcmain.pbl\\pfc_u_oc.sru"}));
    EXPECT_TRUE(project.has_deploy_configurations);
    EXPECT_EQ(project.output_directory, "Build\\bin\\$(ConfigurationName)");
    // Asserted rather than expected, because the next two lines index element 0, which an empty
    // vector does not have.
    ASSERT_EQ(project.deploy_configurations.size(), 1u);
    EXPECT_EQ(project.deploy_configurations[0].name, "p_pfcexamp_exe");
    EXPECT_EQ(project.deploy_configurations[0].path, "examples\\appexamp.pbl\\p_pfcexamp_exe.srj");
}

// Sources and DeployConfigurations may be missing without a refusal, unlike Application and
// Libraries. The two flags report the absence, which an empty vector alone could not tell from an
// element without entries. The text also has no XML declaration, so a project is read without one.
TEST(SolutionFile, ASecondGenerationProjectHasNeitherSourcesNorDeployConfigurations) {
    const std::string text =
        MARK +
        "<Project><Application Name=\"app\"/>"
        "<Libraries AppEntry=\"app.pbl\"><Library Path=\"app.pbl\"/></Libraries></Project>";
    Project project;
    std::string error;
    ASSERT_TRUE(read_project(text, "app.pbproj", project, error)) << error;
    EXPECT_EQ(project.libraries, std::vector<std::string>{"app.pbl"});
    EXPECT_FALSE(project.lists_sources);
    EXPECT_TRUE(project.sources.empty());
    EXPECT_FALSE(project.has_deploy_configurations);
}

// The default is an attribute of Projects and is kept apart from the list, though the same project
// appears in both. Blanks in a name and a subfolder before it stay as written, and the projects
// keep their document order.
TEST(SolutionFile, ASolutionGivesItsProjectsAndTheDefault) {
    const std::string text = MARK +
                             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
                             "<Solution>\n"
                             "  <Projects Default=\"app.pbproj\">\n"
                             "    <Project Path=\"app.pbproj\"/>\n"
                             "    <Project Path=\"peat demo app.pbproj\"/>\n"
                             "    <Project Path=\"DBCentrale\\dbcentrale.pbproj\"/>\n"
                             "  </Projects>\n"
                             "</Solution>\n";
    Solution solution;
    std::string error;
    ASSERT_TRUE(read_solution(text, "s.pbsln", solution, error)) << error;
    EXPECT_EQ(solution.default_project, "app.pbproj");
    EXPECT_EQ(solution.projects, (std::vector<std::string>{"app.pbproj", "peat demo app.pbproj",
                                                           "DBCentrale\\dbcentrale.pbproj"}));
}

// What XML allows that an editor may write into these files.
TEST(SolutionFile, AttributesAreReadAsXmlSpellsThem) {
    // A row gives the raw attributes of a Library element and the one path that must come out of
    // them in UTF-8.
    struct Case {
        const char* what;
        std::string library;  // the Library element's attributes
        std::string path;
    };
    // References are decoded to UTF-8: &#233; is U+00E9 and gives the bytes C3 A9, &#x1F600; gives
    // the four bytes F0 9F 98 80. A literal tab or line end inside a value becomes a blank, with
    // CR LF counting as one, so "a, tab, b, CR LF, c, LF, d" gives "a b c d". A line end written
    // as &#10; escapes that rule and stays a line feed.
    const Case cases[] = {
        {"single quotes", "Path='a b.pbl'", "a b.pbl"},
        {"a double quote inside single ones", "Path='a\"b.pbl'", "a\"b.pbl"},
        {"the five entities", "Path=\"&lt;&gt;&amp;&quot;&apos;\"", "<>&\"'"},
        {"a decimal reference", "Path=\"caf&#233;.pbl\"", "caf\xC3\xA9.pbl"},
        {"a hexadecimal reference beyond the BMP", "Path=\"&#x1F600;\"", "\xF0\x9F\x98\x80"},
        {"UTF-8 as it stands", "Path=\"caf\xC3\xA9.pbl\"", "caf\xC3\xA9.pbl"},
        {"blanks around the equals sign", "Path = \"x.pbl\"", "x.pbl"},
        {"a tab and line ends made blanks", "Path=\"a\tb\r\nc\nd\"", "a b c d"},
        {"a line end by reference kept", "Path=\"a&#10;b\"", "a\nb"},
        {"other attributes beside it", "Kind=\"pbl\" Path=\"x.pbl\" Extra=''", "x.pbl"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // The smallest project the reader takes, without mark or declaration, so that a failure
        // can only come from the row's attributes.
        const std::string text =
            "<Project><Application Name=\"a\"/><Libraries AppEntry=\"a\">"
            "<Library " +
            row.library + "/></Libraries></Project>";
        Project project;
        std::string error;
        ASSERT_TRUE(read_project(text, "p", project, error)) << error;
        // The whole list is compared, so a row also fails when the element is read twice or not at
        // all.
        EXPECT_EQ(project.libraries, std::vector<std::string>{row.path});
    }
}

// Five Library elements are spelled here or hinted at in markup, but the one that counts is the
// direct child of Libraries. The one in CDATA is text, the one in the comment is skipped, and the
// one under Unknown lies a level too deep. Blanks before the closing '>' of a start or end tag are
// allowed, as is a comment behind the root element.
TEST(SolutionFile, CommentsInstructionsCdataAndTextArePassedOver) {
    const std::string text =
        "<?xml version='1.0'?>\n<!-- made by hand -->\n<?editor keep?>\n"
        "<Project>\n  text &amp; more <![CDATA[<Library Path=\"no.pbl\"/>]]>\n"
        "  <!-- <Library Path=\"commented.pbl\"/> -->\n"
        "  <Application Name=\"a\"></Application>\n"
        "  <Libraries AppEntry=\"a.pbl\"><Unknown><Library Path=\"deeper.pbl\"/></Unknown>\n"
        "    <Library Path=\"a.pbl\" ></Library >\n"
        "  </Libraries>\n</Project>\n<!-- after -->\n";
    Project project;
    std::string error;
    ASSERT_TRUE(read_project(text, "p", project, error)) << error;
    EXPECT_EQ(project.libraries, std::vector<std::string>{"a.pbl"});
}

// Each refusal names the file, the line where it lies and the reason.
TEST(SolutionFile, ProjectsAreRefusedWithTheLineAndTheReason) {
    const std::string head = "<Project>\n<Application Name=\"a\"/>\n";
    const std::string libraries = "<Libraries AppEntry=\"a.pbl\">\n<Library Path=\"a.pbl\"/>\n";
    const std::string tail = "</Libraries>\n</Project>\n";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "file \"p.pbproj\", line 1: not well-formed XML: no element"},
        {"hello",
         "file \"p.pbproj\", line 1: not well-formed XML: no element where the document "
         "starts"},
        {"\xFF\xFE<\0P\0", "file \"p.pbproj\": not well-formed XML: UTF-16, not UTF-8"},
        {"<Solution/>",
         "file \"p.pbproj\", line 1: no Project element (the root element is "
         "Solution)"},
        {"<Project>\n<Libraries AppEntry=\"a\"/>\n</Project>",
         "file \"p.pbproj\", line 1: no Application element in Project"},
        {"<Project>\n<Application/>\n</Project>",
         "file \"p.pbproj\", line 2: the Application element has no Name attribute"},
        {head + "</Project>", "file \"p.pbproj\", line 1: no Libraries element in Project"},
        {head + "<Libraries>\n</Libraries>\n</Project>",
         "file \"p.pbproj\", line 3: the Libraries element has no AppEntry attribute"},
        {head + libraries + "<Library Name=\"x\"/>\n" + tail,
         "file \"p.pbproj\", line 5: the Library element has no Path attribute"},
        {head + libraries + "<Library Path=\"\"/>\n" + tail,
         "file \"p.pbproj\", line 5: the Library element has an empty Path attribute"},
        {head + libraries + tail.substr(0, 13) + "<Libraries AppEntry=\"b\"/>\n</Project>\n",
         "file \"p.pbproj\", line 6: a second Libraries element (the first is on line 3)"},
        {head + libraries + tail + "<Sources><Source/></Sources>",
         "file \"p.pbproj\", line 7: not well-formed XML: something other than a comment behind "
         "the root element"},
        {head + libraries + "</Library>\n</Project>\n",
         "file \"p.pbproj\", line 5: not well-formed XML: the end tag </Library> where "
         "</Libraries> was due (its start tag is on line 3)"},
        {head + libraries,
         "file \"p.pbproj\", line 5: not well-formed XML: the document ends inside <Libraries> "
         "(its start tag is on line 3)"},
        {"<!DOCTYPE Project [<!ENTITY x \"y\">]>\n<Project/>",
         "file \"p.pbproj\", line 1: not well-formed XML: a document type declaration (DTD), "
         "which is not read"},
        {"<Project>\n<Application Name=\"&x;\"/>",
         "file \"p.pbproj\", line 2: not well-formed XML: an unknown entity &x; (only the five "
         "predefined ones are read)"},
        {"<Project>\n<Application Name=\"a & b\"/>",
         "file \"p.pbproj\", line 2: not well-formed XML: an '&' that starts no reference "
         "(write &amp;)"},
        {"<Project>\n<Application Name=\"&#0;\"/>",
         "file \"p.pbproj\", line 2: not well-formed XML: a character reference to no XML "
         "character: &#0;"},
        {"<Project>\n<Application Name=\"a<b\"/>",
         "file \"p.pbproj\", line 2: not well-formed XML: a '<' inside an attribute value"},
        {"<Project>\n<Application Name=\"a\" Name=\"b\"/>",
         "file \"p.pbproj\", line 2: not well-formed XML: the attribute Name twice in "
         "<Application>"},
        {"<Project>\n<Application Name=a/>",
         "file \"p.pbproj\", line 2: not well-formed XML: an attribute value not in quotes"},
        {"<Project>\n<Application Name=\"a\"Kind=\"b\"/>",
         "file \"p.pbproj\", line 2: not well-formed XML: a malformed start tag <Application>"},
        {"<Project>\n\n<Application Name=\"caf\xE9\"/>",
         "file \"p.pbproj\", line 3: not well-formed XML: not UTF-8"},
        {"<Project>\n<Application Name=\"\x01\"/>",
         "file \"p.pbproj\", line 2: not well-formed XML: a control character XML does not "
         "allow"},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Project/>",
         "file \"p.pbproj\", line 1: not well-formed XML: declares the encoding UTF-16, not "
         "UTF-8"},
        {"<Project>\n<!-- a -- b -->",
         "file \"p.pbproj\", line 2: not well-formed XML: \"--\" inside a comment"},
        {"\n<?xml version=\"1.0\"?><Project/>",
         "file \"p.pbproj\", line 2: not well-formed XML: an XML declaration that is not at the "
         "start"},
    };
    // Each row gets a fresh Project and error, so nothing from the row before can satisfy the
    // check.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.error);
        Project project;
        std::string error;
        EXPECT_FALSE(read_project(row.text, "p.pbproj", project, error));
        // The whole message is compared, so a change of wording in the reader has to be made in
        // these rows as well.
        EXPECT_EQ(error, row.error);
    }
}

TEST(SolutionFile, SolutionsAreRefusedWithTheLineAndTheReason) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"<Project/>",
         "file \"s.pbsln\", line 1: no Solution element (the root element is "
         "Project)"},
        {"<Solution>\n</Solution>", "file \"s.pbsln\", line 1: no Projects element in Solution"},
        {"<Solution>\n<Projects>\n<Project/>\n</Projects>\n</Solution>",
         "file \"s.pbsln\", line 3: the Project element has no Path attribute"},
    };
    for (const Case& row : cases) {
        Solution solution;
        std::string error;
        EXPECT_FALSE(read_solution(row.text, "s.pbsln", solution, error));
        EXPECT_EQ(error, row.error);
    }
}

// Goes through the disk with both path spellings, SYSTEM for the file that exists and UTF8 for the
// one that does not.
TEST(SolutionFile, FilesAreReadWholeAndAMissingOneIsNamed) {
    const fs::path dir = fs::temp_directory_path() / "tarvik_solution_file_test";
    // The folder name is fixed, so leftovers of a run that broke off are removed before the folder
    // is made again.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "app.pbproj").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read below. Binary mode keeps the mark and the bare line feeds as they are
    // on every platform.
    std::ofstream(path, std::ios::binary) << FIRST_GENERATION_PROJECT;
    Project project;
    std::string error;
    EXPECT_TRUE(read_project_file(path.c_str(), PathSpelling::SYSTEM, project, error)) << error;
    EXPECT_EQ(project.application, "pfcexamp");
    const std::string missing = (dir / "none.pbsln").string();
    Solution solution;
    EXPECT_FALSE(read_solution_file(missing.c_str(), PathSpelling::UTF8, solution, error));
    // The message repeats the path as it was passed and has no line number, since no text was
    // read.
    EXPECT_EQ(error, "can't open file \"" + missing + "\"");
    fs::remove_all(dir);
}

// Elements lie in one vector in the order of their start tags, here a, b, c, d at indices 0 to 3,
// and children holds indices into that vector. So a has the children 1 and 3, while c, at index 2,
// belongs to b.
TEST(XmlDocument, ElementsComeInDocumentOrderWithTheirLines) {
    XmlDocument document;
    XmlError error;
    ASSERT_TRUE(parse_xml("<a>\n <b x='1'>\n  <c/>\n </b>\n <d/>\n</a>", document, error))
        << error.reason;
    ASSERT_EQ(document.elements.size(), 4u);
    EXPECT_EQ(document.elements[0].children, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(document.elements[1].children, std::vector<std::size_t>{2});
    EXPECT_EQ(document.elements[2].name, "c");
    EXPECT_EQ(document.elements[2].line, 3u);
    EXPECT_EQ(document.elements[3].line, 5u);
    // xml_attribute gives a pointer that is null when the element lacks the attribute, so it is
    // checked before the next line dereferences it.
    ASSERT_NE(xml_attribute(document.elements[1], "x"), nullptr);
    EXPECT_EQ(*xml_attribute(document.elements[1], "x"), "1");
    EXPECT_EQ(xml_attribute(document.elements[1], "y"), nullptr);
}

// A reader that called itself for each level would need 20000 nested calls here and could exhaust
// the stack. As children are indices and not owned elements, destroying the document does not
// descend through the levels either.
TEST(XmlDocument, DeepNestingNeedsNoDeepStack) {
    const std::size_t depth = 20000;
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "<a>";
    for (std::size_t i = 0; i < depth; ++i) text += "</a>";
    XmlDocument document;
    XmlError error;
    ASSERT_TRUE(parse_xml(text, document, error)) << error.reason;
    // One element per start tag shows that no level was cut off at some depth limit.
    EXPECT_EQ(document.elements.size(), depth);
}

}  // namespace
