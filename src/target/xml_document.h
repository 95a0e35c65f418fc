// A small XML reader for the IDE's solution and project files: elements and
// their attributes, nothing else kept. It takes what those files hold and
// what an editor may add to them: the XML declaration, comments, processing
// instructions, CDATA sections and text between elements (read and dropped),
// attributes in double or single quotes, the five predefined entities and
// numeric character references. A document type declaration is refused:
// its entities could change what the attributes say, and these files have
// none.
//
// The document is UTF-8, with or without a byte-order mark; names and
// values are given as UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct XmlAttribute {
    std::string name;
    std::string value;  // references replaced, blanks normalised as XML says
};

struct XmlElement {
    std::string name;
    std::vector<XmlAttribute> attributes;  // in document order, no name twice
    std::vector<std::size_t> children;     // indices into XmlDocument::elements
    std::size_t line = 0;                  // 1-based, of its start tag
};

// Every element of a document; the first is the root, and an element comes
// after its parent.
struct XmlDocument {
    std::vector<XmlElement> elements;
};

struct XmlError {
    std::size_t line = 0;  // 1-based; 0 where no line applies
    std::string reason;
};

// Reads `bytes` as a whole XML document. False with `error` set when it is
// not well-formed XML as far as this reader takes XML, or not UTF-8.
bool parse_xml(std::string_view bytes, XmlDocument& document, XmlError& error);

// The value of `element`'s attribute `name`, or null when it has none.
const std::string* xml_attribute(const XmlElement& element, std::string_view name);
