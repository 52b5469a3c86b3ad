#pragma once
// Finds, in C++ sources, the English texts the client passes through its language lookup, so that a test
// can hold them against the language file. It reads the sources as tokens, not as C++: what it follows is
// the way the client's code hands texts over.
//
// - Calls of the lookup entry points (TranslateText, the text table's Lookup and Text, UiText,
//   ControlText and the function objects that carry the lookup) and of every function that passes one of
//   its parameters on to a lookup (found by the scan itself, wrappers of wrappers included).
// - In such a call's text argument: each string literal (both sides of a ?:), and each name that the same
//   file gives a value: a constant, a table of texts (with `.field`, only that member of each row), a
//   range-for variable and what it walks, a local set from a function call (the literals that function
//   returns).
// - In a file that calls TranslateWindow: literal texts given to labels, buttons, group boxes and
//   captions, which TranslateWindow looks up when the window opens.
#include <string>
#include <vector>

struct SourceFile {
    std::string path;  // shown in reports
    std::string text;
};

struct FoundText {
    std::string text;
    std::string where;  // path:line
};

// Every text the sources pass through the lookup, in source order (a text may repeat).
std::vector<FoundText> TextsPassedToLookup(const std::vector<SourceFile>& files);

// File-type filters given to a file chooser as bare literals: shown in English whatever the language.
std::vector<FoundText> UntranslatedFileFilters(const std::vector<SourceFile>& files);

// The client's C++ sources below `root` (tests left out), each read whole.
std::vector<SourceFile> ReadClientSources(const std::string& root);
