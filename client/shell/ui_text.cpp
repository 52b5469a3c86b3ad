/*
 * Answers lookups of English texts from a cached language file, and fills CUiTextTable from the
 * same lookups. UiText and LogRowText take the table while g_UiText is set and otherwise go to the
 * file. The table keeps what it read when it was built, whereas direct lookups notice a changed
 * file.
 */
#include "client/shell/ui_text.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>

#include "platform/app_folder.h"
#include "platform/profile.h"
#include "platform/text_convert.h"

CUiTextTable* g_UiText = nullptr;

namespace {

constexpr const char* kSection = "String";

// The language file as last read, with the file identity it was read from.
struct LanguageCache {
    std::mutex lock;
    std::string path;
    bool exists = false;
    timespec mtime{};
    off_t size = -1;
    std::shared_ptr<const CProfileFile> file;
};

LanguageCache& Cache() {
    static LanguageCache cache;
    return cache;
}

std::shared_ptr<const CProfileFile> LanguageFile() {
    std::string path = LanguageFilePath();
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    LanguageCache& c = Cache();
    std::lock_guard guard(c.lock);
    // While the file stays missing, `exists` is false on both sides and the cached object is
    // reused without comparing size or time.
    bool same = c.file && c.path == path && c.exists == exists &&
                (!exists || (c.size == st.st_size && c.mtime.tv_sec == st.st_mtim.tv_sec &&
                             c.mtime.tv_nsec == st.st_mtim.tv_nsec));
    if (!same) {
        // The identity was taken before the file is read, so a change in between shows up as a
        // difference at the next call.
        c.path = path;
        c.exists = exists;
        c.size = exists ? st.st_size : -1;
        c.mtime = exists ? st.st_mtim : timespec{};
        c.file = std::make_shared<const CProfileFile>(path, "GB18030");
    }
    return c.file;
}

// The first `n` characters of UTF-8 text.
std::string FirstChars(const std::string& text, size_t n) {
    std::wstring wide = Utf8ToWide(text);
    // With n = 199, a text of 199 wide characters returns untouched and one of 200 loses its last.
    if (wide.size() <= n) return text;
    return WideToUtf8(std::wstring_view(wide).substr(0, n));
}

}  // namespace

std::string LanguageFilePath() {
    return g_AppFolder.empty() ? std::string("./langchn.dat") : AppFile("langchn.dat");
}

std::string TranslateText(std::string_view english) {
    std::string key(english);
    std::string value = LanguageFile()->GetString(kSection, key, "");
    if (value.empty()) return key;
    return FirstChars(value, kMaxTranslationChars);
}

std::vector<std::string> MissingTranslations() {
    // Holding this pointer keeps the whole loop on one reading of the file.
    auto file = LanguageFile();
    std::vector<std::string> missing;
    for (int i = 0; i < kUiTextCount; ++i) {
        const char* key = kUiTextKeys[i];
        if (!key || !*key) continue;
        if (file->GetString(kSection, key, "").empty()) missing.push_back(key);
    }
    return missing;
}

CUiTextTable::CUiTextTable() {
    Load();
}

void CUiTextTable::Load() {
    // Member 309 has a null key and stays an empty string.
    for (int i = 0; i < kUiTextCount; ++i)
        if (kUiTextKeys[i]) m_texts[i] = TranslateText(kUiTextKeys[i]);
}

std::string CUiTextTable::Lookup(std::string_view english) const {
    int index = UiTextIndex(english);
    return index >= 0 ? m_texts[index] : TranslateText(english);
}

std::string UiText(UiKey key) {
    return g_UiText ? g_UiText->Text(key) : TranslateText(kUiTextKeys[key.index]);
}

std::wstring LogRowText(const char* english) {
    return Utf8ToWide(g_UiText ? g_UiText->Lookup(english) : TranslateText(english));
}
