/*
 * Answers message boxes and logins from values a test sets beforehand, and records what was asked
 * so the test can check it afterwards.
 */
#pragma once
// Scripted message boxes and logins for the shell's model tests.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/shell/shell_interfaces.h"

class CFakeMessages : public IMessages {
  public:
    bool ShowMessageBox(const std::string& text, const std::string&, bool withCancel) override {
        shown.push_back(text);
        // A box without Cancel uses up no answer, so `answers` needs entries only for real
        // choices.
        if (!withCancel) return true;
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::string Last() const { return shown.empty() ? std::string() : shown.back(); }
    std::vector<std::string> shown;
    std::deque<bool> answers;  // for boxes with Cancel; none left: Cancel
};

class CFakeLogin : public ILoginPrompt {
  public:
    bool RunLogin(bool loginMode) override {
        ++runs;
        // Without a script each login fails.
        return script ? script(loginMode) : false;
    }
    int runs = 0;
    std::function<bool(bool)> script;
};
