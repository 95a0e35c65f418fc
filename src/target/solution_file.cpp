/*
 * Turns the XML of a solution or project file into plain structs and stops at the first thing it
 * must refuse. Bytes are parsed into an XmlDocument whose root name is checked; small helpers then
 * look up children and attributes by name, each returning false once the error text is set.
 * Callers chain them with && or early returns, so a later step can rely on the elements an earlier
 * one found. The structs receive copies of the texts, so the document can go when the reader
 * returns.
 */
#include "target/solution_file.h"

#include <cstddef>
#include <string>

#include "target/xml_document.h"

namespace {

// What each helper needs to look something up and to word a refusal. It holds references and a
// view, so the document, the shown name and the error string must outlive it; the readers keep it
// as a local beside the document.
struct Reading {
    const XmlDocument& document;
    std::string_view shown;
    std::string& error;

    bool refuse_at(const XmlElement& element, const std::string& reason) const {
        return refuse_file(error, shown, element.line, reason);
    }
};

// The one child of `parent` named `name`, or null; false when there are two.
bool single_child(const Reading& reading, const XmlElement& parent, std::string_view name,
                  const XmlElement*& child) {
    // Cleared first, so that a true result with null means the element is absent. Otherwise the
    // pointer leads into the document's element list and holds as long as that list is unchanged.
    child = nullptr;
    for (std::size_t index : parent.children) {
        const XmlElement& element = reading.document.elements[index];
        if (element.name != name) continue;
        if (child != nullptr)
            return reading.refuse_at(element, "a second " + element.name +
                                                  " element (the first is on line " +
                                                  std::to_string(child->line) + ")");
        child = &element;
    }
    return true;
}

// Since a missing element has no line of its own, the refusal gives the parent's line. After true,
// `child` can be dereferenced.
bool required_child(const Reading& reading, const XmlElement& parent, std::string_view name,
                    const XmlElement*& child) {
    if (!single_child(reading, parent, name, child)) return false;
    if (child == nullptr)
        return reading.refuse_at(parent, "no " + std::string(name) + " element in " + parent.name);
    return true;
}

// The attribute `name` of `element`, which must be there and not empty.
bool required_attribute(const Reading& reading, const XmlElement& element, std::string_view name,
                        std::string& value) {
    // Absent and empty are told apart only to give different reasons; both are refused, and
    // `value` is written on success alone.
    const std::string* found = xml_attribute(element, name);
    if (found == nullptr)
        return reading.refuse_at(
            element, "the " + element.name + " element has no " + std::string(name) + " attribute");
    if (found->empty())
        return reading.refuse_at(element, "the " + element.name + " element has an empty " +
                                              std::string(name) + " attribute");
    value = *found;
    return true;
}

// The attribute `name` of every child of `parent` named `child_name`.
bool child_paths(const Reading& reading, const XmlElement& parent, std::string_view child_name,
                 std::string_view name, std::vector<std::string>& values) {
    values.clear();
    for (std::size_t index : parent.children) {
        const XmlElement& element = reading.document.elements[index];
        if (element.name != child_name) continue;
        // The slot is added before its attribute is read, so a refusal leaves an empty string at
        // the end of `values`. Repeated paths are kept, and a parent without such children gives
        // an empty list and true.
        if (!required_attribute(reading, element, name, values.emplace_back())) return false;
    }
    return true;
}

bool parse_document(std::string_view bytes, std::string_view shown, std::string_view root,
                    XmlDocument& document, std::string& error) {
    XmlError xml_error;
    if (!parse_xml(bytes, document, xml_error))
        return refuse_file(error, shown, xml_error.line,
                           "not well-formed XML: " + xml_error.reason);
    // The first element is taken as the root, so this must come after a successful parse.
    const XmlElement& element = document.elements.front();
    if (element.name != root)
        return refuse_file(
            error, shown, element.line,
            "no " + std::string(root) + " element (the root element is " + element.name + ")");
    return true;
}

bool read_deploy_configurations(const Reading& reading, const XmlElement& root, Project& project) {
    const XmlElement* configurations = nullptr;
    if (!single_child(reading, root, "DeployConfigurations", configurations)) return false;
    // The section is optional: without it the result is true and has_deploy_configurations stays
    // false, which tells it from a section that is there but empty.
    if (configurations == nullptr) return true;
    project.has_deploy_configurations = true;
    // Unlike Name and Path below, this attribute may be missing or empty without a refusal.
    if (const std::string* directory = xml_attribute(*configurations, "OutputDirectory"))
        project.output_directory = *directory;
    for (std::size_t index : configurations->children) {
        const XmlElement& element = reading.document.elements[index];
        if (element.name != "DeployConfiguration") continue;
        // The reference is good only until the next emplace_back, so both attributes are filled
        // within the same pass of the loop.
        DeployConfiguration& configuration = project.deploy_configurations.emplace_back();
        if (!required_attribute(reading, element, "Name", configuration.name) ||
            !required_attribute(reading, element, "Path", configuration.path))
            return false;
    }
    return true;
}

bool read_sources(const Reading& reading, const XmlElement& root, Project& project) {
    const XmlElement* sources = nullptr;
    if (!single_child(reading, root, "Sources", sources)) return false;
    if (sources == nullptr) return true;
    // Set before the children are read, so an empty Sources element still counts as a list, one
    // with no entries.
    project.lists_sources = true;
    return child_paths(reading, *sources, "Source", "Path", project.sources);
}

}  // namespace

bool read_project(std::string_view bytes, std::string_view shown, Project& project,
                  std::string& error) {
    // Drops whatever an earlier read left, since the steps below append to lists and set flags
    // only when their sections exist. After a refusal the struct holds the parts read so far.
    project = {};
    XmlDocument document;
    if (!parse_document(bytes, shown, "Project", document, error)) return false;
    const Reading reading{document, shown, error};
    const XmlElement& root = document.elements.front();
    const XmlElement* application = nullptr;
    const XmlElement* libraries = nullptr;
    // The order matters: `application` and `libraries` are null until their required_child
    // succeeds, and && keeps the dereference behind it from running otherwise. With both elements
    // missing, only Application is reported.
    return required_child(reading, root, "Application", application) &&
           required_attribute(reading, *application, "Name", project.application) &&
           required_child(reading, root, "Libraries", libraries) &&
           required_attribute(reading, *libraries, "AppEntry", project.application_library) &&
           child_paths(reading, *libraries, "Library", "Path", project.libraries) &&
           read_sources(reading, root, project) &&
           read_deploy_configurations(reading, root, project);
}

bool read_solution(std::string_view bytes, std::string_view shown, Solution& solution,
                   std::string& error) {
    solution = {};
    XmlDocument document;
    if (!parse_document(bytes, shown, "Solution", document, error)) return false;
    const Reading reading{document, shown, error};
    const XmlElement* projects = nullptr;
    if (!required_child(reading, document.elements.front(), "Projects", projects)) return false;
    // The value is copied as it stands and not compared with the Project paths read next, so it
    // may name a project outside the list.
    if (const std::string* chosen = xml_attribute(*projects, "Default"))
        solution.default_project = *chosen;
    return child_paths(reading, *projects, "Project", "Path", solution.projects);
}

bool read_project_file(const char* path, PathSpelling spelling, Project& project,
                       std::string& error) {
    std::string bytes;
    // When the file cannot be read, && skips the parsing, so the error of the read stands and
    // `project` keeps its former contents.
    return read_whole_file(path, spelling, bytes, error) &&
           read_project(bytes, path, project, error);
}

bool read_solution_file(const char* path, PathSpelling spelling, Solution& solution,
                        std::string& error) {
    std::string bytes;
    // As in read_project_file, a failed read leaves `solution` as it was, whereas refused content
    // has already reset it.
    return read_whole_file(path, spelling, bytes, error) &&
           read_solution(bytes, path, solution, error);
}
