#pragma once
// Readers of the cameras' web answers: variable lists ("var name=value;") and the G2 XML documents.
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Every "var " and ";" is dropped from the whole text before lines are split (values lose them
// too, as the cameras' own pages do); names are compared case-blind, blanks included.
class CVarList {
  public:
    explicit CVarList(std::string_view text);
    // The text after the first "=" of the first line with that name; empty when absent.
    std::string Value(std::string_view name) const;
    bool Has(std::string_view name) const;

  private:
    std::vector<std::pair<std::string, std::string>> m_items;  // lower-case name, value
};

// A value less its first and last character (the quotes cameras write); empty when shorter than two.
std::string StripEnds(std::string_view value);

// Result of reading an XML answer; `error` names the line and column of a malformed document.
struct TXmlRead {
    bool ok = false;
    std::string error;
};

// Text of every child of the document element (the last one of a name wins), DTDs refused.
TXmlRead ReadG2Settings(std::string_view xml, std::map<std::string, std::string>* fields);
// The access-point text: the last "AP" child with text, or the whole answer when none has any.
TXmlRead ReadG2AccessPoints(std::string_view xml, std::string* apText);
