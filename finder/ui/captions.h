#pragma once
// Every text the finder's windows show, by control or message name, in the three languages.
// Windows set a control's text from the row named as its object name.
#include <cstddef>
#include <string>

#include "finder/finder_lang.h"

struct TCaption {
    const char* name;  // a control's object name, or a message field's name
    TLangText text;
};

struct TCaptionTable {
    const TCaption* rows;
    size_t size;
    // The text of a name in a language; nullptr when the table has no such name.
    const char* Find(const std::string& name, TFinderLang lang) const;
    // As Find, "" for an unknown name.
    std::string Get(const std::string& name, TFinderLang lang) const;
};

extern const TCaptionTable kMainCaptions;    // TfrmDev: the window, mode choice and wizard pages
extern const TCaptionTable kWizardMessages;  // TfrmDev's message fields (strfirst, ...)
extern const TCaptionTable kFinderCaptions;  // TfrmDevFinder's controls
extern const TCaptionTable kFinderMessages;  // TfrmDevFinder's message texts (strcount, ...)
extern const TCaptionTable kManualSetIPCaptions;
extern const TCaptionTable kDnsSetCaptions;
extern const TCaptionTable kAuthInputCaptions;
extern const TCaptionTable kAuthorityCaptions;

extern const TLangText kWizardColumns[10];
extern const TLangText kFinderColumns[3];
extern const TLangText kNetTypeItems[3];
extern const char* const kLanguageItems[3];  // cbblan: the same in every language
