#include "client/shell/tests/source_texts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// ---- Tokens -------------------------------------------------------------------------------------------

enum class Kind { Name, Text, Punct, Other };

struct Token {
    Kind kind;
    std::string text;  // a Text token holds the literal's value, adjacent literals joined
    int line;
};

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The value of the quoted literal starting at s[i] (at the opening quote); i ends past the closing one.
std::string ReadQuoted(const std::string& s, size_t& i, char quote) {
    std::string value;
    for (++i; i < s.size() && s[i] != quote; ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            value += s[i];
            continue;
        }
        const char c = s[++i];
        switch (c) {
            case 'n':
                value += '\n';
                break;
            case 't':
                value += '\t';
                break;
            case 'r':
                value += '\r';
                break;
            case '0':
                value += '\0';
                break;
            case 'x': {
                int code = 0;
                while (i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])))
                    code = code * 16 + std::stoi(std::string(1, s[++i]), nullptr, 16);
                value += static_cast<char>(code);
                break;
            }
            default:
                value += c;
        }
    }
    ++i;
    return value;
}

std::vector<Token> Tokenize(const std::string& s) {
    std::vector<Token> tokens;
    int line = 1;
    bool lineStart = true;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '#' && lineStart) {  // a preprocessor line, with its continuations
            while (i < s.size() && !(s[i] == '\n' && s[i - 1] != '\\')) line += s[i++] == '\n';
            continue;
        }
        lineStart = false;
        if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n') ++i;
            continue;
        }
        if (s.compare(i, 2, "/*") == 0) {
            const size_t end = s.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? s.size() : end + 2;
            line += static_cast<int>(std::count(s.begin() + i, s.begin() + stop, '\n'));
            i = stop;
            continue;
        }
        // A raw literal: R"delim( ... )delim", with any encoding prefix.
        size_t raw = i;
        while (raw < s.size() && (s[raw] == 'u' || s[raw] == '8' || s[raw] == 'L' || s[raw] == 'U')) ++raw;
        if (raw + 1 < s.size() && s[raw] == 'R' && s[raw + 1] == '"' && (i == 0 || !IsNameChar(s[i - 1]))) {
            const size_t open = s.find('(', raw + 2);
            const std::string close = ")" + s.substr(raw + 2, open - raw - 2) + "\"";
            const size_t end = s.find(close, open);
            const std::string value = s.substr(open + 1, end - open - 1);
            line += static_cast<int>(std::count(value.begin(), value.end(), '\n'));
            if (!tokens.empty() && tokens.back().kind == Kind::Text)
                tokens.back().text += value;
            else
                tokens.push_back({Kind::Text, value, line});
            i = end + close.size();
            continue;
        }
        if (c == '"' || ((c == 'L' || c == 'u' || c == 'U') && raw < s.size() && s[raw] == '"')) {
            i = raw;
            const std::string value = ReadQuoted(s, i, '"');
            if (!tokens.empty() && tokens.back().kind == Kind::Text)
                tokens.back().text += value;
            else
                tokens.push_back({Kind::Text, value, line});
            continue;
        }
        if (c == '\'') {
            ReadQuoted(s, i, '\'');
            tokens.push_back({Kind::Other, "'", line});
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t end = i;
            while (end < s.size() && (IsNameChar(s[end]) || s[end] == '.' || s[end] == '\'')) ++end;
            tokens.push_back({Kind::Other, s.substr(i, end - i), line});
            i = end;
            continue;
        }
        if (IsNameChar(c)) {
            size_t end = i;
            while (end < s.size() && IsNameChar(s[end])) ++end;
            tokens.push_back({Kind::Name, s.substr(i, end - i), line});
            i = end;
            continue;
        }
        const bool pair = s.compare(i, 2, "::") == 0 || s.compare(i, 2, "->") == 0;
        tokens.push_back({Kind::Punct, s.substr(i, pair ? 2 : 1), line});
        i += pair ? 2 : 1;
    }
    return tokens;
}

bool Is(const std::vector<Token>& t, size_t i, const char* punct) {
    return i < t.size() && t[i].kind == Kind::Punct && t[i].text == punct;
}

// The index of the bracket closing the one at `open` ("(", "[", "{" or "<" of a template), or t.size().
size_t Closing(const std::vector<Token>& t, size_t open) {
    const std::string o = t[open].text;
    const std::string c = o == "(" ? ")" : o == "[" ? "]" : o == "{" ? "}" : ">";
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        if (Is(t, i, o.c_str()))
            ++depth;
        else if (Is(t, i, c.c_str()) && --depth == 0)
            return i;
    }
    return t.size();
}

struct Range {
    size_t begin, end;  // tokens [begin, end)
};

// The comma-separated parts of the bracket group opening at `open`, at its own depth.
std::vector<Range> Parts(const std::vector<Token>& t, size_t open) {
    std::vector<Range> parts;
    const size_t close = Closing(t, open);
    size_t start = open + 1;
    int depth = 0;
    for (size_t i = open + 1; i < close; ++i) {
        if (Is(t, i, "(") || Is(t, i, "[") || Is(t, i, "{"))
            ++depth;
        else if (Is(t, i, ")") || Is(t, i, "]") || Is(t, i, "}"))
            --depth;
        else if (depth == 0 && Is(t, i, ",")) {
            parts.push_back({start, i});
            start = i + 1;
        }
    }
    if (close > start) parts.push_back({start, close});
    return parts;
}

// At `function` of std::function<...>: the index of its closing '>' when it returns a text and takes a
// `const char*` (the lookup's signature), else 0.
size_t LookupFunctionType(const std::vector<Token>& t, size_t at) {
    if (t[at].text != "function" || !Is(t, at + 1, "<")) return 0;
    const size_t close = Closing(t, at + 1);
    bool text = false, charParam = false;
    for (size_t k = at + 2; k < close; ++k) {
        text |= t[k].text == "string" || t[k].text == "wstring" || t[k].text == "QString";
        charParam |= t[k].text == "char" && Is(t, k + 1, "*");
    }
    return text && charParam ? close : 0;
}

// The members of the struct whose body is the brace group opening at `open`, in order (functions left out).
std::vector<std::string> MembersOf(const std::vector<Token>& t, size_t open) {
    std::vector<std::string> members;
    const size_t close = Closing(t, open);
    size_t start = open + 1;
    auto isFunction = [&](size_t from, size_t to) {
        for (size_t k = from; k < to; ++k)
            if (Is(t, k, "(")) return true;
        return false;
    };
    for (size_t j = open + 1; j < close; ++j) {
        if (Is(t, j, "(")) j = Closing(t, j);
        if (Is(t, j, "{")) {
            const bool body = isFunction(start, j);
            j = Closing(t, j);
            if (body) start = j + 1;  // a member function defined in place: no member
            continue;
        }
        if (!Is(t, j, ";")) continue;
        std::string name;
        for (size_t k = start; k < j && !isFunction(start, j); ++k) {
            if (Is(t, k, "=") || Is(t, k, "[") || Is(t, k, "{")) break;
            if (Is(t, k, ",") && !name.empty()) members.push_back(name), name.clear();
            if (t[k].kind == Kind::Name) name = t[k].text;
        }
        if (!name.empty()) members.push_back(name);
        start = j + 1;
    }
    return members;
}

// The index of the bracket that the one at `close` closes, or t.size().
size_t Opening(const std::vector<Token>& t, size_t close) {
    const std::string c = t[close].text;
    const std::string o = c == ")" ? "(" : c == "]" ? "[" : "{";
    int depth = 0;
    for (size_t i = close + 1; i-- > 0;) {
        if (Is(t, i, c.c_str()))
            ++depth;
        else if (Is(t, i, o.c_str()) && --depth == 0)
            return i;
    }
    return t.size();
}

// Whether the name at `at` is read for its value rather than tested: a name read as a condition or
// compared (`ready ? "a" : "b"`, `r.kind == 1`) hands on no text.
bool ReadAsValue(const std::vector<Token>& t, size_t at, size_t end) {
    size_t next = at + 1;
    while (Is(t, next, "[")) next = Closing(t, next) + 1;
    if ((Is(t, next, ".") || Is(t, next, "->")) && next + 2 < t.size()) next += 2;
    for (const char* op : {"=", "!", "<", ">", "?", "&", "|"})
        if (next < end && Is(t, next, op)) return false;
    return true;
}

// Whether the name at `at`, followed by its parameter list, declares or defines a function: a type
// stands before it (`QString Tx(`, `const char* Name(`, `QString CDlg::Tr(`).
bool Declares(const std::vector<Token>& t, size_t at) {
    static const std::set<std::string> kBeforeCalls = {
        "return", "new", "else", "throw", "case", "do", "delete", "co_return", "co_yield", "emit", "Q_EMIT"};
    size_t i = at;
    while (i >= 2 && Is(t, i - 1, "::") && t[i - 2].kind == Kind::Name) i -= 2;
    if (i >= 2 && (Is(t, i - 1, "*") || Is(t, i - 1, "&")) && t[i - 2].kind == Kind::Name &&
        !kBeforeCalls.count(t[i - 2].text))
        return true;
    return i >= 1 && t[i - 1].kind == Kind::Name && !kBeforeCalls.count(t[i - 1].text);
}

// ---- What the scan knows of all files -----------------------------------------------------------------

struct File {
    std::string path;
    std::vector<Token> tokens;
};

struct Function {
    const File* file;
    std::vector<std::string> params;
    Range body;
    std::string type;  // the return type's last name
};

const std::set<std::string> kNotFunctions = {"if",     "for",    "while",    "switch",        "catch",
                                             "return", "sizeof", "decltype", "static_assert", "alignof"};

// The lookup's own entry points; the scan adds the function objects that carry it and the wrappers.
// `message` is the parameter session's hook, whose dialog looks its text up before showing it.
const std::set<std::string> kEntryPoints = {"TranslateText", "Lookup", "UiText", "ControlText", "Text",
                                            "message"};

// Widgets whose text TranslateWindow looks up, and the calls that give a window or widget its text.
const std::set<std::string> kTranslatedWidgets = {
    "QLabel",      "QPushButton", "QCheckBox",   "QRadioButton",  "QGroupBox",
    "QToolButton", "CSkinButton", "CXPGroupBox", "CSkinCheckBox", "CSkinRadioButton"};
const std::set<std::string> kTextSetters = {"setText", "setWindowTitle", "setTitle"};

// Conversions that hand their argument's text on unchanged in another form.
const std::set<std::string> kConversions = {
    "WideToUtf8",    "Utf8ToWide", "FromWide",       "ToWide", "Wide",    "QString",
    "fromStdString", "fromUtf8",   "fromStdWString", "string", "wstring", "fromWCharArray"};

class Scan {
  public:
    explicit Scan(const std::vector<SourceFile>& sources) {
        for (const SourceFile& s : sources) m_files.push_back({s.path, Tokenize(s.text)});
        for (const File& f : m_files) IndexDefinitions(f);
        FindLookups();
    }

    std::vector<FoundText> Texts() const {
        std::vector<FoundText> found;
        for (const File& f : m_files) CollectCalls(f, &found);
        return found;
    }

    std::vector<FoundText> FileFilters() const;

  private:
    void IndexDefinitions(const File& f);
    void FindLookups();
    std::set<size_t> ParamsBehind(const Function& fn, size_t at) const;
    void CollectCalls(const File& f, std::vector<FoundText>* found) const;
    void TextsOf(const File& f, Range expr, int depth, std::set<std::string>* out) const;
    void Resolve(const File& f, size_t at, const std::string& field, int depth,
                 std::set<std::string>* out) const;
    bool ResolveIn(const File& f, const std::string& name, size_t skip, const std::string& field, int depth,
                   std::set<std::string>* out) const;
    std::string FieldAfter(const File& f, size_t name, size_t end) const;
    void SelectField(const File& f, const std::vector<std::string>* members, Range init,
                     const std::string& field, std::set<std::string>* out) const;
    void ReturnedTexts(const std::string& function, const std::string& field,
                       std::set<std::string>* out) const;
    const std::vector<std::string>* Members(const std::string& type) const;

    std::vector<File> m_files;
    std::multimap<std::string, Function> m_functions;
    std::map<std::string, std::vector<std::string>> m_structMembers;
    std::set<std::string> m_lookupTypes;                // aliases of a lookup function object
    std::map<std::string, std::set<size_t>> m_lookups;  // name -> indexes of its text parameters
};

void Scan::IndexDefinitions(const File& f) {
    const std::vector<Token>& t = f.tokens;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        // struct Name { members };
        if (t[i].kind == Kind::Name && (t[i].text == "struct" || t[i].text == "class") &&
            t[i + 1].kind == Kind::Name && Is(t, i + 2, "{"))
            m_structMembers[t[i + 1].text] = MembersOf(t, i + 2);
        // using Alias = std::function<string-type(const char* ...)>;
        if (t[i].text == "using" && t[i + 1].kind == Kind::Name && Is(t, i + 2, "=") && i + 5 < t.size() &&
            t[i + 3].text == "std" && LookupFunctionType(t, i + 5))
            m_lookupTypes.insert(t[i + 1].text);
        // Name(params) [qualifiers] { body }, or a named lambda: Name = [captures](params) [...] { body }
        size_t params = i + 1;
        if (t[i].kind == Kind::Name && Is(t, i + 1, "=") && Is(t, i + 2, "[")) params = Closing(t, i + 2) + 1;
        if (t[i].kind != Kind::Name || !Is(t, params, "(") || kNotFunctions.count(t[i].text)) continue;
        size_t open = Closing(t, params) + 1;
        while (open < t.size() && (t[open].text == "const" || t[open].text == "noexcept" ||
                                   t[open].text == "override" || t[open].text == "mutable"))
            ++open;
        if (params != i + 1 && Is(t, open, "-"))  // -> type of a lambda
            while (open < t.size() && !Is(t, open, "{") && !Is(t, open, ";")) ++open;
        if (!Is(t, open, "{") || (i > 0 && (Is(t, i - 1, ".") || Is(t, i - 1, "->")))) continue;
        size_t typeAt = i;
        while (typeAt >= 2 && Is(t, typeAt - 1, "::")) typeAt -= 2;  // Class::Name
        Function fn{&f, {}, {open + 1, Closing(t, open)}, typeAt > 0 ? t[typeAt - 1].text : ""};
        for (const Range& p : Parts(t, params)) {
            std::string name;
            for (size_t k = p.begin; k < p.end && !Is(t, k, "="); ++k)
                if (t[k].kind == Kind::Name) name = t[k].text;
            fn.params.push_back(name);
        }
        m_functions.emplace(t[i].text, fn);
    }
}

// The entry points, the names declared as function objects of the lookup, then every function that hands
// a parameter of its own to a lookup, until no more are found.
void Scan::FindLookups() {
    for (const std::string& name : kEntryPoints) m_lookups[name] = {0};
    for (const File& f : m_files) {
        const std::vector<Token>& t = f.tokens;
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            // TranslateFn [const] [&] name, or std::function<std::(w)string|QString(const char* ...)> name
            size_t after = 0;
            if (t[i].kind == Kind::Name && m_lookupTypes.count(t[i].text)) after = i + 1;
            if (const size_t close = LookupFunctionType(t, i)) after = close + 1;
            if (!after) continue;
            while (after < t.size() && (t[after].text == "const" || Is(t, after, "&"))) ++after;
            // A declared name: a member, a parameter or a variable (not a function returning one).
            if (after + 1 < t.size() && t[after].kind == Kind::Name &&
                (Is(t, after + 1, ";") || Is(t, after + 1, ",") || Is(t, after + 1, ")") ||
                 Is(t, after + 1, "=")))
                m_lookups[t[after].text].insert(0);
        }
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [name, fn] : m_functions) {
            const std::vector<Token>& t = fn.file->tokens;
            for (size_t i = fn.body.begin; i < fn.body.end; ++i) {
                auto lookup = m_lookups.find(t[i].text);
                if (t[i].kind != Kind::Name || lookup == m_lookups.end() || !Is(t, i + 1, "(") ||
                    Declares(t, i))
                    continue;
                const std::vector<Range> args = Parts(t, i + 1);
                for (size_t index : lookup->second) {
                    if (index >= args.size()) continue;
                    for (size_t k = args[index].begin; k < args[index].end; ++k) {
                        if (t[k].kind != Kind::Name || Is(t, k + 1, "(") || Is(t, k - 1, ".") ||
                            Is(t, k - 1, "->") || !ReadAsValue(t, k, args[index].end))
                            continue;
                        for (size_t p : ParamsBehind(fn, k)) grew |= m_lookups[name].insert(p).second;
                    }
                }
            }
        }
    }
}

// The parameters of `fn` that the name at `at` in its body holds: the parameter itself, or a local set
// from one or walking one (`for (const char* item : items)`).
std::set<size_t> Scan::ParamsBehind(const Function& fn, size_t at) const {
    const std::vector<Token>& t = fn.file->tokens;
    std::set<size_t> found;
    for (size_t p = 0; p < fn.params.size(); ++p)
        if (fn.params[p] == t[at].text) found.insert(p);
    if (!found.empty()) return found;
    for (size_t i = fn.body.begin; i + 1 < fn.body.end; ++i) {
        if (t[i].kind != Kind::Name || t[i].text != t[at].text || i == at) continue;
        if (!(Is(t, i + 1, "=") && !Is(t, i + 2, "=")) && !(Is(t, i + 1, ":") && !Is(t, i + 2, ":")))
            continue;
        for (size_t k = i + 2; k < fn.body.end && !Is(t, k, ";") && !Is(t, k, ")"); ++k)
            for (size_t p = 0; p < fn.params.size(); ++p)
                if (t[k].kind == Kind::Name && t[k].text == fn.params[p]) found.insert(p);
    }
    return found;
}

// The member named after a name and its subscripts (`rows[i].text` -> "text"), else empty.
std::string Scan::FieldAfter(const File& f, size_t name, size_t end) const {
    const std::vector<Token>& t = f.tokens;
    size_t i = name + 1;
    while (i < end && Is(t, i, "[")) i = Closing(t, i) + 1;
    if (i + 1 < end && (Is(t, i, ".") || Is(t, i, "->")) && t[i + 1].kind == Kind::Name && !Is(t, i + 2, "("))
        return t[i + 1].text;
    return {};
}

const std::vector<std::string>* Scan::Members(const std::string& type) const {
    auto known = m_structMembers.find(type);
    return known == m_structMembers.end() ? nullptr : &known->second;
}

// The texts in member `field` of each row of a table's initializer, given the rows' members; without
// them nothing is taken (better a text missed than a table's other columns reported).
void Scan::SelectField(const File& f, const std::vector<std::string>* members, Range init,
                       const std::string& field, std::set<std::string>* out) const {
    const std::vector<Token>& t = f.tokens;
    auto indexIn = [&](const std::vector<std::string>& names) {
        auto at = std::find(names.begin(), names.end(), field);
        return at == names.end() ? -1 : static_cast<int>(at - names.begin());
    };
    const int index = members ? indexIn(*members) : -1;
    if (index < 0) return;
    for (size_t i = init.begin; i < init.end; ++i) {
        if (!Is(t, i, "{")) continue;
        const size_t close = Closing(t, i);
        bool row = true;
        for (size_t k = i + 1; k < close; ++k) row &= !Is(t, k, "{");
        if (!row) continue;
        const std::vector<Range> cells = Parts(t, i);
        if (static_cast<size_t>(index) < cells.size())
            for (size_t m = cells[index].begin; m < cells[index].end; ++m)
                if (t[m].kind == Kind::Text) out->insert(t[m].text);
        i = close;
    }
}

// The texts the definitions of `function` return (with `field`: that member of the records they return).
void Scan::ReturnedTexts(const std::string& function, const std::string& field,
                         std::set<std::string>* out) const {
    auto [from, to] = m_functions.equal_range(function);
    for (auto it = from; it != to; ++it) {
        const Function& fn = it->second;
        const std::vector<Token>& t = fn.file->tokens;
        for (size_t k = fn.body.begin; k < fn.body.end; ++k) {
            if (t[k].kind != Kind::Name || t[k].text != "return") continue;
            size_t end = k + 1;
            while (end < fn.body.end && !Is(t, end, ";")) ++end;
            if (field.empty()) {
                for (size_t m = k + 1; m < end; ++m)
                    if (t[m].kind == Kind::Text) out->insert(t[m].text);
            } else {
                size_t open = k + 1;
                if (open < end && t[open].kind == Kind::Name && Is(t, open + 1, "{")) ++open;  // Type{...}
                if (Is(t, open, "{"))
                    SelectField(*fn.file, Members(fn.type), {open, Closing(t, open) + 1}, field, out);
            }
            k = end;
        }
    }
}

// The texts an expression may hand to the lookup: its literals, the texts of the names it reads and the
// texts returned by the functions it calls (their arguments and subscripts are not read).
void Scan::TextsOf(const File& f, Range expr, int depth, std::set<std::string>* out) const {
    const std::vector<Token>& t = f.tokens;
    for (size_t i = expr.begin; i < expr.end; ++i) {
        if (t[i].kind == Kind::Text) out->insert(t[i].text);
        if (Is(t, i, "[") || Is(t, i, "(")) i = Closing(t, i);
        if (i >= expr.end || t[i].kind != Kind::Name || depth > 4) continue;
        if (i > expr.begin && (Is(t, i - 1, ".") || Is(t, i - 1, "->"))) continue;
        if (!Is(t, i + 1, "(")) {
            if (ReadAsValue(t, i, expr.end)) Resolve(f, i, FieldAfter(f, i, expr.end), depth + 1, out);
            continue;
        }
        ReturnedTexts(t[i].text, "", out);
        if (kConversions.count(t[i].text)) TextsOf(f, {i + 2, Closing(t, i + 1)}, depth + 1, out);
        i = Closing(t, i + 1);
    }
}

// What the sources give the name at `at` of file `f` (its member `field` when not empty): what that file
// gives it, and for a constant (kName) that the file does not give a value, what any file gives it; with
// a field, also the literals any file assigns to that member (`plan.message = "..."`).
void Scan::Resolve(const File& f, size_t at, const std::string& field, int depth,
                   std::set<std::string>* out) const {
    const std::string& name = f.tokens[at].text;
    const bool constant =
        name.size() > 1 && name[0] == 'k' && std::isupper(static_cast<unsigned char>(name[1]));
    if (!ResolveIn(f, name, at, field, depth, out) && constant)
        for (const File& other : m_files)
            if (&other != &f) ResolveIn(other, name, other.tokens.size(), field, depth, out);
    if (field.empty()) return;
    for (const File& g : m_files) {
        const std::vector<Token>& t = g.tokens;
        for (size_t i = 1; i + 2 < t.size(); ++i) {
            if (t[i].text != field || !(Is(t, i - 1, ".") || Is(t, i - 1, "->")) || !Is(t, i + 1, "=") ||
                Is(t, i + 2, "="))
                continue;
            for (size_t k = i + 2; k < t.size() && !Is(t, k, ";"); ++k)
                if (t[k].kind == Kind::Text) out->insert(t[k].text);
        }
    }
}

// What file `f` gives `name` (other than at `skip`): `name[..] = init;`, `name[..]{init}`, or the range a
// range-for variable walks. False when it gives none.
bool Scan::ResolveIn(const File& f, const std::string& name, size_t skip, const std::string& field, int depth,
                     std::set<std::string>* out) const {
    const std::vector<Token>& t = f.tokens;
    bool given = false;
    // A table or a row of one: keeps the field when it is read whole (`row = table[i]`, `row : table`).
    auto fromName = [&](Range init) {
        if (field.empty() || t[init.begin].kind != Kind::Name || Is(t, init.begin + 1, "(")) return false;
        size_t end = init.begin + 1;
        while (end < init.end && Is(t, end, "[")) end = Closing(t, end) + 1;
        if (end != init.end) return false;
        Resolve(f, init.begin, field, depth + 1, out);
        return true;
    };
    for (size_t i = 0; i + 1 < t.size() && depth <= 4; ++i) {
        if (t[i].kind != Kind::Name || t[i].text != name || i == skip) continue;
        if (i > 0 && (Is(t, i - 1, ".") || Is(t, i - 1, "->") || Is(t, i - 1, "::"))) continue;
        // The declared type: a struct's name, or the body of an unnamed one (`const struct {...} rows[]`).
        std::vector<std::string> unnamed;
        const std::vector<std::string>* members = nullptr;
        if (i > 0 && t[i - 1].kind == Kind::Name)
            members = Members(t[i - 1].text);
        else if (i > 0 && Is(t, i - 1, "}") && Opening(t, i - 1) < t.size())
            members = &(unnamed = MembersOf(t, Opening(t, i - 1)));
        size_t j = i + 1;
        while (Is(t, j, "[")) j = Closing(t, j) + 1;
        Range init{0, 0};
        if (Is(t, j, "=") && !Is(t, j + 1, "=")) {
            size_t end = j + 1;
            for (; end < t.size() && !Is(t, end, ";"); ++end)
                if (Is(t, end, "(") || Is(t, end, "{") || Is(t, end, "[")) end = Closing(t, end);
            init = {j + 1, end};
        } else if (Is(t, j, "{") && j > i + 1) {
            init = {j, Closing(t, j) + 1};
        } else if (Is(t, j, ":") && !Is(t, j + 1, ":")) {
            size_t open = i;
            while (open > 0 && !Is(t, open, "(")) --open;
            if (open == 0 || t[open - 1].text != "for") continue;
            init = {j + 1, Closing(t, open)};
        } else {
            continue;
        }
        given = true;
        if (init.end <= init.begin || fromName(init)) continue;
        if (field.empty())
            TextsOf(f, init, depth, out);
        else if (Is(t, init.begin, "{"))
            SelectField(f, members, init, field, out);
        else if (t[init.begin].kind == Kind::Name && Is(t, init.begin + 1, "(") &&
                 Closing(t, init.begin + 1) + 1 == init.end)
            ReturnedTexts(t[init.begin].text, field, out);  // `row = Check(...)`: the records it returns
    }
    return given;
}

void Scan::CollectCalls(const File& f, std::vector<FoundText>* found) const {
    const std::vector<Token>& t = f.tokens;
    bool translatesWindows = false;
    for (const Token& token : t)
        translatesWindows |= token.kind == Kind::Name && token.text == "TranslateWindow";
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind != Kind::Name || !Is(t, i + 1, "(")) continue;
        const std::vector<Range> args = Parts(t, i + 1);
        const auto emit = [&](const std::set<std::string>& texts, int line) {
            for (const std::string& text : texts)
                found->push_back({text, f.path + ":" + std::to_string(line)});
        };
        auto lookup = m_lookups.find(t[i].text);
        if (lookup != m_lookups.end() && !Declares(t, i)) {
            for (size_t index : lookup->second) {
                if (index >= args.size()) continue;
                std::set<std::string> texts;
                TextsOf(f, args[index], 0, &texts);
                emit(texts, t[i].line);
            }
        }
        // In a window that TranslateWindow translates: literal texts of its labels, buttons and caption.
        const bool widget = kTranslatedWidgets.count(t[i].text) && i > 0 && t[i - 1].text == "new";
        if (translatesWindows && (widget || kTextSetters.count(t[i].text)) && !args.empty() &&
            args[0].end == args[0].begin + 1 && t[args[0].begin].kind == Kind::Text)
            emit({t[args[0].begin].text}, t[i].line);
    }
}

// Filters given to QFileDialog's constructor (4th argument), its static choosers (4th) and setNameFilter(s).
std::vector<FoundText> Scan::FileFilters() const {
    std::vector<FoundText> found;
    for (const File& f : m_files) {
        const std::vector<Token>& t = f.tokens;
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            size_t open = 0, index = 0;
            if (t[i].text == "QFileDialog" && t[i + 1].kind == Kind::Name && Is(t, i + 2, "("))
                open = i + 2, index = 3;
            else if (t[i].text == "QFileDialog" && Is(t, i + 1, "("))
                open = i + 1, index = 3;
            else if ((t[i].text == "getOpenFileName" || t[i].text == "getSaveFileName" ||
                      t[i].text == "getOpenFileNames") &&
                     Is(t, i + 1, "("))
                open = i + 1, index = 3;
            else if ((t[i].text == "setNameFilter" || t[i].text == "setNameFilters") && Is(t, i + 1, "("))
                open = i + 1, index = 0;
            if (!open) continue;
            const std::vector<Range> args = Parts(t, open);
            if (index < args.size() && t[args[index].begin].kind == Kind::Text)
                found.push_back({t[args[index].begin].text, f.path + ":" + std::to_string(t[i].line)});
        }
    }
    return found;
}

}  // namespace

std::vector<FoundText> TextsPassedToLookup(const std::vector<SourceFile>& files) {
    return Scan(files).Texts();
}

std::vector<FoundText> UntranslatedFileFilters(const std::vector<SourceFile>& files) {
    return Scan(files).FileFilters();
}

std::vector<SourceFile> ReadClientSources(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<SourceFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& p = entry.path();
        const std::string rel = fs::relative(p, fs::path(root).parent_path()).generic_string();
        if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
        if (rel.find("/tests/") != std::string::npos) continue;
        std::ifstream in(p, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        files.push_back({rel, text.str()});
    }
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
    return files;
}
