/*
 * Turns camera answers into pairs of name and value. Variable lists are split once by the CVarList
 * constructor and then searched by name. XML documents go through one shared reader that collects
 * the first-level children, from which the two public functions pick what they need. They touch
 * the caller's output only after the whole document has proved well-formed, so a failed read
 * leaves it as it was.
 */
#include "finder/cam_answers.h"

#include <QXmlStreamReader>

namespace {

// Changes ASCII letters only, whatever the locale; other bytes are compared as they are.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void EraseAll(std::string* text, std::string_view what) {
    for (size_t at = text->find(what); at != std::string::npos; at = text->find(what, at))
        text->erase(at, what.size());
}

// Children of the document element with their text; false with `error` set on a malformed document.
TXmlRead Children(std::string_view xml, std::vector<std::pair<std::string, std::string>>* out) {
    QXmlStreamReader r(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
    TXmlRead res;
    int depth = 0;
    std::string name, text;
    while (!r.atEnd()) {
        switch (r.readNext()) {
            case QXmlStreamReader::DTD:
                // Stopping here means that no entity declared in the DTD is ever expanded in the
                // content.
                res.error = "document type declarations are not accepted";
                return res;
            case QXmlStreamReader::StartElement:
                ++depth;
                // Depth 1 is the document element, depth 2 its children. Text from deeper elements
                // is added to the child around them: a child holding an inner element with "x" and
                // then "y" gives "xy".
                if (depth == 2) {
                    name = r.name().toString().toStdString();
                    text.clear();
                }
                break;
            case QXmlStreamReader::Characters:
                if (depth >= 2) text += r.text().toString().toStdString();
                break;
            case QXmlStreamReader::EndElement:
                if (depth == 2) out->emplace_back(name, text);
                --depth;
                break;
            default:
                break;
        }
    }
    // The loop also ends on an error, and *out may then hold the children read before it, so
    // callers must look at ok first.
    if (r.hasError()) {
        res.error = "line " + std::to_string(r.lineNumber()) + ", column " +
                    std::to_string(r.columnNumber()) + ": " + r.errorString().toStdString();
        return res;
    }
    res.ok = true;
    return res;
}

}  // namespace

std::string StripEnds(std::string_view value) {
    return value.size() < 2 ? std::string() : std::string(value.substr(1, value.size() - 2));
}

CVarList::CVarList(std::string_view text) {
    std::string all(text);
    EraseAll(&all, "var ");
    EraseAll(&all, ";");
    size_t start = 0;
    // After a final newline start equals the size; the empty line read then has no "=" and the
    // loop ends.
    while (start <= all.size()) {
        size_t end = all.find('\n', start);
        std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        // Only the first "=" splits. The line "var Name='a=b';" has become "Name='a=b'" by now and
        // is kept as "name" and "'a=b'", quotes included.
        if (eq != std::string::npos) m_items.emplace_back(Lower(line.substr(0, eq)), line.substr(eq + 1));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

std::string CVarList::Value(std::string_view name) const {
    std::string key = Lower(name);
    for (const auto& [n, v] : m_items)
        if (n == key) return v;
    return {};
}

// Tells an absent name from one with an empty value; Value returns the same for both.
bool CVarList::Has(std::string_view name) const {
    std::string key = Lower(name);
    for (const auto& item : m_items)
        if (item.first == key) return true;
    return false;
}

TXmlRead ReadG2Settings(std::string_view xml, std::map<std::string, std::string>* fields) {
    std::vector<std::pair<std::string, std::string>> children;
    TXmlRead r = Children(xml, &children);
    if (r.ok)
        for (auto& [n, v] : children) (*fields)[n] = v;
    return r;
}

TXmlRead ReadG2AccessPoints(std::string_view xml, std::string* apText) {
    std::vector<std::pair<std::string, std::string>> children;
    TXmlRead r = Children(xml, &children);
    if (!r.ok) return r;
    apText->clear();
    for (auto& [n, v] : children)
        if (n == "AP" && !v.empty()) *apText = v;
    // A successful read therefore never gives an empty text, since an empty document is not
    // well-formed.
    if (apText->empty()) *apText = std::string(xml);
    return r;
}
