#pragma once
// The client's texts: English in the program, translated at run time through "langchn.dat" in the program
// folder (section "String", English text = translation). The file is UTF-8, UTF-16LE with a byte-order
// mark, or GB18030. A missing file, key or value leaves the English text. Translations are shown as they
// stand and never used as format strings.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "client/shell/ui_text_keys.h"

// A translation holds at most this many characters; a longer value is cut.
inline constexpr size_t kMaxTranslationChars = 199;

// "langchn.dat" in g_AppFolder ("./langchn.dat" while g_AppFolder is empty).
std::string LanguageFilePath();

// The translation of `english`. Callable from any thread at any time; the file is read again only when
// its modification time or size changes.
std::string TranslateText(std::string_view english);

// The keys of the text table that the language file does not translate (the debug listing of start-up).
std::vector<std::string> MissingTranslations();

// The table of translated texts, filled once by its constructor.
class CUiTextTable {
  public:
    CUiTextTable();
    virtual ~CUiTextTable() = default;

    // By a key checked while compiling: g_UiText->Text("Preview").
    const std::string& Text(UiKey key) const { return m_texts[key.index]; }
    const std::string& At(int index) const { return m_texts.at(index); }
    // By a key known only at run time: the table's text, or the translation of a key it lacks.
    std::string Lookup(std::string_view english) const;

  private:
    void Load();
    std::array<std::string, kUiTextCount> m_texts;
};

// The one table; null before start-up builds it and after the exit deletes it.
extern CUiTextTable* g_UiText;

// A table text when the table exists, else the file's translation (texts needed before start-up ends).
std::string UiText(UiKey key);

// The translation the store writes into its log rows (CDataStore::SetTextSource): the table's text when
// the table exists, else the file's. The client and camsim-seed log through it alike.
std::wstring LogRowText(const char* english);
