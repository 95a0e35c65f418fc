// Reads arbitrary bytes as a project and as a solution file: the readers
// must end without reading outside the bytes, a document the XML reader
// takes must be a tree in document order, and what a reader gives must be
// what it promises (no empty path, a refusal naming the file).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "target/solution_file.h"
#include "target/xml_document.h"

using fuzz::require;

namespace {

void check_tree(const XmlDocument& document) {
    require(!document.elements.empty());
    std::size_t line = 0;
    for (std::size_t index = 0; index < document.elements.size(); ++index) {
        const XmlElement& element = document.elements[index];
        require(!element.name.empty());
        require(element.line >= line);  // start tags come in document order
        line = element.line;
        for (std::size_t child : element.children)
            require(child > index && child < document.elements.size());
    }
}

void check_refusal(const std::string& error) {
    require(error.starts_with("file \"f\""));
    require(error.find(": ") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::bytes_of(data, size);
    XmlDocument document;
    XmlError xml_error;
    if (parse_xml(bytes, document, xml_error))
        check_tree(document);
    else
        require(!xml_error.reason.empty());

    Project project;
    std::string error;
    if (read_project(bytes, "f", project, error)) {
        require(!project.application.empty() && !project.application_library.empty());
        for (const std::string& path : project.libraries) require(!path.empty());
        for (const std::string& path : project.sources) require(!path.empty());
        require(project.lists_sources || project.sources.empty());
    } else {
        check_refusal(error);
    }
    Solution solution;
    if (read_solution(bytes, "f", solution, error)) {
        for (const std::string& path : solution.projects) require(!path.empty());
    } else {
        check_refusal(error);
    }
    return 0;
}
