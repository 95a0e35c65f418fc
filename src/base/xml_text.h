// Text put into an XML 1.0 document, whatever bytes it came as.
//
// The bytes are read as UTF-8 where they form a valid sequence; any other
// byte stands for the character of its own value (Latin-1), so nothing a
// log held is lost or breaks the document. A character that XML 1.0 does not
// allow (the controls other than tab, line feed and carriage return, U+FFFE
// and U+FFFF) becomes U+FFFD. What markup would read otherwise is written as
// a reference: & < > " always, a carriage return always (a parser would turn
// a literal one into a line feed), and in an attribute tab and line feed too
// (a parser would turn those into spaces). So the text a parser gives back is
// the one put in, character for character, wherever XML can hold it.
#pragma once

#include <string>
#include <string_view>

enum class XmlPlace { TEXT, ATTRIBUTE };

// Appends `bytes`, as read above, to `out` as UTF-8 for the content of an
// element or for an attribute value between double quotes.
void append_xml_text(std::string& out, std::string_view bytes, XmlPlace place);
