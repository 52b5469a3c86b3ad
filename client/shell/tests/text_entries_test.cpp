// The shipped language file against the client's sources: every text the client passes through the
// lookup has an entry, file choosers name their types through it, and the file reads as the lookup reads
// it. Also how the source scan follows texts to the lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "client/shell/tests/source_texts.h"
#include "client/shell/ui_text.h"
#include "platform/profile.h"
#include "platform/text_convert.h"

namespace {

// Holds the shipped language file against the texts found in the client's sources, and checks the
// scan that finds them. Two tests scan the real source tree and list each offending text with its
// place. A third splits the language file into lines itself instead of going through the profile
// reader, so it also sees lines that a lookup by key would pass over. The last feeds the scan
// small made-up sources, which pins how texts are followed without depending on the real tree.
// Paths are built from SUITE_SOURCE_DIR, so the source tree must be there when the tests run.
const std::string kLanguageFile = SUITE_SOURCE_DIR "/client/data/langchn.dat";

// The file as TranslateText reads it.
const CProfileFile& Shipped() {
    // The static is constructed on the first call and then kept, so HasEntry can be asked about a
    // long list of texts without constructing a reader for each.
    static const CProfileFile file(kLanguageFile, "GB18030");
    return file;
}

// Texts of signs and digits only (">>", "(1-150)", "") say the same in every language.
bool HasWords(const std::string& text) {
    // The cast is needed because isalpha is undefined for negative values, which the bytes of
    // non-ASCII text become where char is signed. One letter anywhere is enough: "Port:" has
    // words, "(1-150)" has none.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

bool HasEntry(const std::string& english) {
    // The empty default stands for "no such key", so an entry whose translation is empty counts as
    // missing too. That agrees with the lookup, which shows the English text in both cases.
    return !Shipped().GetString("String", english, "").empty();
}

std::string Report(const std::vector<FoundText>& texts) {
    std::string report;
    // Each text starts with its own line break, so the list stands below the message that
    // introduces it.
    for (const FoundText& t : texts) report += "\n  " + t.where + ": \"" + t.text + "\"";
    return report;
}

TEST(LanguageFileTest, EveryTextPassedToTheLookupHasAnEntry) {
    std::vector<FoundText> texts = TextsPassedToLookup(ReadClientSources(SUITE_SOURCE_DIR "/client"));
    // The text table's keys join the scanned texts, with their index in place of a file and line.
    // Null and empty keys are left out, as they have no English text to look up.
    for (int i = 0; i < kUiTextCount; ++i)
        if (kUiTextKeys[i] && *kUiTextKeys[i])
            texts.push_back({kUiTextKeys[i], "text table member " + std::to_string(i)});
    // The table adds at most kUiTextCount texts, so a larger total proves that the scan found some
    // as well. Without this, a wrong source folder would leave the table alone to be checked and
    // the test could still pass.
    ASSERT_GT(texts.size(), static_cast<size_t>(kUiTextCount));

    std::vector<FoundText> missing;
    std::set<std::string> reported;
    // The order of the conditions matters: insert runs only for a text already known to lack an
    // entry. It succeeds once per text, so a text used in ten places is reported once, at the
    // first of them.
    for (const FoundText& t : texts)
        if (HasWords(t.text) && !HasEntry(t.text) && reported.insert(t.text).second) missing.push_back(t);
    EXPECT_TRUE(missing.empty()) << "texts without an entry in client/data/langchn.dat:" << Report(missing);
}

TEST(LanguageFileTest, FileChoosersNameTheirTypesThroughTheLookup) {
    // The result holds filters written as bare literals, so the list has to be empty for the test
    // to pass.
    const std::vector<FoundText> bare =
        UntranslatedFileFilters(ReadClientSources(SUITE_SOURCE_DIR "/client"));
    EXPECT_TRUE(bare.empty()) << "file-type filters shown in English:" << Report(bare);
}

// One section "String" of `English=translation` lines in UTF-8, each key once (the reader matches keys
// without regard to case and takes the first), each translation within what the lookup keeps.
TEST(LanguageFileTest, FileReadsAsTheLookupReadsIt) {
    // Binary mode keeps the carriage returns and each byte as stored, which the UTF-8 check below
    // depends on.
    std::ifstream in(kLanguageFile, std::ios::binary);
    ASSERT_TRUE(in) << kLanguageFile;
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    // Bytes that are not valid UTF-8 do not come back the same from the trip through wide
    // characters, so equality serves as the validity check.
    EXPECT_EQ(WideToUtf8(Utf8ToWide(text)), text) << "not valid UTF-8: the lookup would read it as GB18030";

    std::istringstream lines(text);
    std::string line, section;
    std::map<std::string, int> keys;  // lower-case key -> line
    int number = 0;
    std::vector<std::string> faults;
    // Captures the line counter by reference, so a fault carries the number of the line being read
    // when it is called. Faults are gathered rather than asserted one by one, so a single run
    // shows them all.
    auto fault = [&](const std::string& what) { faults.push_back(std::to_string(number) + ": " + what); };
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line of blanks alone is not skipped here: it has no equals sign and is reported
        // further down as not an entry.
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // A second header is a fault even if it is "[String]" again. The section is set after
            // a wrong header too, so the lines below it are still checked as entries instead of
            // each being reported.
            if (!section.empty() || line != "[String]") fault("section " + line);
            section = line;
            continue;
        }
        // The first equals sign divides the line, so a translation may contain one and a key may
        // not: "A=B=C" gives key "A" and value "B=C".
        const size_t eq = line.find('=');
        if (section.empty() || eq == std::string::npos) {
            fault("not an entry: " + line);
            continue;
        }
        // The lookup drops the blanks around keys (the file's and the program's) and values.
        auto trim = [](std::string s) {
            // For a string of blanks find_first_not_of gives npos and the whole string is erased.
            // The next search then gives npos as well, which plus one wraps to 0, so the second
            // erase is valid on the empty string.
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t") + 1);
            return s;
        };
        const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        if (key.empty()) fault("no English text: " + line);
        if (value.empty()) fault("empty translation: " + key);
        // The limit counts wide characters, not bytes, so the value is converted before it is
        // measured.
        if (Utf8ToWide(value).size() > kMaxTranslationChars) fault("translation cut by the lookup: " + key);
        // Lowered in a copy, so that the reports show the key as the file spells it.
        std::string lower = key;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // emplace leaves an existing entry alone, so after a failure keys[lower] still gives the
        // line where the key first stood.
        if (!keys.emplace(lower, number).second)
            fault("repeats the entry of line " + std::to_string(keys[lower]) + ": " + key);
    }
    // The lambda is called on the spot, and gtest evaluates the streamed message only when the
    // check fails.
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string all;
        for (const std::string& f : faults) all += "\n  line " + f;
        return all;
    }();
    // Catches a file that is well formed but cut short: it must hold more entries than the table
    // has members.
    EXPECT_GT(keys.size(), static_cast<size_t>(kUiTextCount));
}

// The ways the client's code hands texts to the lookup, in one small source each; only the texts that
// reach the lookup are found.
TEST(SourceTextsTest, FollowsTextsToTheLookup) {
    // These sources are only text for the scan and are not compiled, so the names in them need no
    // declarations. The cpp delimiter lets quotes and parentheses stand inside the raw strings.
    // Several sources mix in literals that must not be found, such as a style sheet or an object
    // name.
    const std::vector<SourceFile> sources = {
        {"direct.cpp", R"cpp(
             void Show() {
                 ShowMessageBox(TranslateText("Direct"), "", false);
                 auto t = g_UiText->Lookup(ready ? "When ready" : "When not");
                 label->setStyleSheet("color: white");
                 label->setObjectName("1347");
                 Message(QString::fromStdString(UiText(Format("inner argument"))));
             }
         )cpp"},
        {"wrappers.cpp", R"cpp(
             QString Tx(const char* english) {
                 return QString::fromStdString(TranslateText(english));
             }
             QLabel* Label(QWidget* parent, const char* english, QRect r) {
                 auto* l = new QLabel(Tx(english), parent);
                 l->setGeometry(r);
                 return l;
             }
             void Build(QWidget* w) {
                 Label(w, "Through two wrappers", QRect(1, 2, 3, 4));
                 const char* labels[3] = {"Select Channel:", "Choose date:", "Start Time:"};
                 for (int i = 0; i < 3; ++i) Tx(labels[i]);
                 for (const char* k : {"All Record", "Manual"}) Tx(k);
                 auto button = [&](const char* english, int id) { return new CSkinButton(Tx(english), w); };
                 button("Through a named lambda", 1055);
             }
             void Fill(CSkinComboBox* list, std::initializer_list<const char*> englishItems) {
                 for (const char* item : englishItems) list->addItem(Tx(item));
             }
             void Modes(CSkinComboBox* box) {
                 Fill(box, {"Normally close", "Normally open"});
             }
             QFileDialog picker(w, QString(), QString(), Tx("Excel(*.xlsx)"));
         )cpp"},
        {"tables.cpp", R"cpp(
             struct ButtonSpec {
                 int id;
                 bool Shown() const { return id > 0; }
                 const char* text;
                 const char *face, *tip;
             };
             const ButtonSpec kButtons[] = {
                 {1032, "Add Area", "add.bmp", "Adds an area"},
                 {1033, "Edit Area", "edit.bmp", "Edits an area"},
             };
             void Make() {
                 for (const ButtonSpec& b : kButtons) new CSkinButton(Tx(b.text), this);
                 const ButtonSpec& first = kButtons[0];
                 SetTip(ControlText(first.tip));
                 Tx(kButtons[1].face);
                 Tx(kButtons[0].id == 1032 ? "Yes" : "No");
                 const struct {
                     int id;
                     const char* label;
                     const char* tip;
                 } rows[2] = {{1426, "Left margin", "not looked up"}, {1427, "Right margin", "not either"}};
                 for (int i = 0; i < 2; ++i) new QLabel(Tx(rows[i].label), this);
             }
         )cpp"},
        {"functions.cpp", R"cpp(
             using TranslateFn = std::function<std::string(const char* english)>;
             std::string Check(const std::string& name) {
                 if (name.empty()) return "The name can not be empty!";
                 return {};
             }
             std::string About(int port, const TranslateFn& tr) {
                 return tr("Port:") + std::to_string(port);
             }
             void Save() {
                 std::string reason = Check(m_name);
                 if (!reason.empty()) Refused(TranslateText(reason));
             }
             const wchar_t* Refusal(int r) {
                 return r ? L"Please add a group!" : nullptr;
             }
             void Rota(int r) {
                 Message(UiText(WideToUtf8(Refusal(r)).c_str()));
             }
             const char* const kCrash = "Ended unexpectedly:";
             void Crashed() {
                 Show(TranslateText(kCrash));
             }
             struct Failure {
                 const char* label;
                 const char* range;
             };
             Failure CheckCombos(int v) {
                 if (v > 15) return {"General Record Length:", "(1-15)!"};
                 return {};
             }
             void OnSave() {
                 const Failure failure = CheckCombos(m_v);
                 if (failure.label) Message(Tx(failure.label) + failure.range);
             }
         )cpp"},
        {"constants.h", R"cpp(
             inline constexpr const char* kBusyText = "The device is still being set, please wait!";
             struct ApplyPlan {
                 const char* message = nullptr;
             };
             inline ApplyPlan Plan(bool longName) {
                 ApplyPlan plan;
                 if (longName) plan.message = "Account too long!";
                 return plan;
             }
         )cpp"},
        {"user.cpp", R"cpp(
             void Busy() {
                 Say(TranslateText(kBusyText));
             }
             void Apply() {
                 const ApplyPlan plan = Plan(m_long);
                 if (plan.message) Say(UiText(plan.message));
             }
         )cpp"},
        {"window.cpp", R"cpp(
             CDlg::CDlg(QWidget* parent) : QWidget(parent) {
                 new QLabel("Caption of the form", this);
                 auto* edit = new QLineEdit("typed", this);
                 m_ok->setText("OK");
                 TranslateWindow(this);
             }
         )cpp"},
        {"plain.cpp", R"cpp(
             void NotTranslated() {
                 new QLabel("No lookup in this file", this);
             }
             QFileDialog picker(this, QString(), QString(), "Photo Files(*.bmp)");
             QString f = QFileDialog::getSaveFileName(this, "", "", "Text (*.txt)");
         )cpp"},
    };
    // A set drops order and repeats, so the comparison is about which texts are found and not
    // where.
    std::set<std::string> found;
    for (const FoundText& t : TextsPassedToLookup(sources)) found.insert(t.text);
    const std::set<std::string> expected = {
        "Direct",
        "When ready",
        "When not",
        "Through two wrappers",
        "Select Channel:",
        "Choose date:",
        "Start Time:",
        "All Record",
        "Manual",
        "Excel(*.xlsx)",
        "Add Area",
        "Edit Area",
        // A member read by name is that member of every row.
        "Adds an area",
        "Edits an area",
        "add.bmp",
        "edit.bmp",
        "Yes",
        "No",
        "Left margin",
        "Right margin",
        "General Record Length:",
        "Please add a group!",
        "Through a named lambda",
        "Normally close",
        "Normally open",
        // Constants and members set in another file.
        "The device is still being set, please wait!",
        "Account too long!",
        "The name can not be empty!",
        "Port:",
        "Ended unexpectedly:",
        "Caption of the form",
        "OK",
    };
    // Equality also proves what is left out: "inner argument" sits in a nested call, "(1-15)!" is
    // in a member that is not looked up, and "typed" belongs to an edit field.
    EXPECT_EQ(found, expected);

    std::set<std::string> filters;
    // "Excel(*.xlsx)" in wrappers.cpp is a filter too, but it goes through Tx and so must not
    // appear here.
    for (const FoundText& t : UntranslatedFileFilters(sources)) filters.insert(t.text);
    EXPECT_EQ(filters, (std::set<std::string>{"Photo Files(*.bmp)", "Text (*.txt)"}));
}

}  // namespace
