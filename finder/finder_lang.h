#pragma once
// The finder's one language: English, Simplified or Traditional Chinese (stored as 0, 1, 2).
enum class TFinderLang { ENU = 0, CHS = 1, CHT = 2 };

// The stored number of a language; anything but 1 or 2 reads as English.
inline TFinderLang LangFromNumber(int n) {
    return n == 1 ? TFinderLang::CHS : n == 2 ? TFinderLang::CHT : TFinderLang::ENU;
}
inline const char* LangCode(TFinderLang l) {
    return l == TFinderLang::CHS ? "CHS" : l == TFinderLang::CHT ? "CHT" : "ENU";
}
// One text in three languages.
struct TLangText {
    const char* enu;
    const char* chs;
    const char* cht;
    const char* In(TFinderLang l) const {
        return l == TFinderLang::CHS ? chs : l == TFinderLang::CHT ? cht : enu;
    }
};
