#pragma once
// What the login dialog does, without the dialog: the user list, the check of a name and password, and
// the new password that a login with the shipped password must set before it goes on.
#include <functional>
#include <string>
#include <vector>

class CDataStore;
class IMessages;

inline constexpr size_t kMaxUserNameChars = 15;
inline constexpr size_t kMaxPasswordChars = 20;

struct LoginEntry {
    int id = 0;
    std::string name;
    int level = 0;
};

class CLoginModel {
  public:
    enum class Result {
        Stay,             // a message was shown; the dialog stays open
        NeedNewPassword,  // the shipped account with its shipped password: ask for a new one (SetNewPassword)
        Accepted,         // logged in (login mode) or verified (verify mode)
    };

    // `onUserChanged` runs after every change of g_CurrentUser made here.
    CLoginModel(CDataStore* store, IMessages* messages, bool loginMode,
                std::function<void()> onUserChanged = nullptr);

    // Reads the users (verify mode: administrators only); the remembered user becomes the selection.
    void Fill();
    const std::vector<LoginEntry>& Entries() const { return m_entries; }
    int Selection() const { return m_selection; }
    bool LoginMode() const { return m_loginMode; }

    // OK with the entry at `selection` (-1 none) and the typed password.
    Result Submit(int selection, const std::string& password);
    // After NeedNewPassword: the new password twice. Stores it and finishes the login (Accepted), or shows
    // why not (Stay).
    Result SetNewPassword(const std::string& password, const std::string& confirmation);

  private:
    Result Finish();

    CDataStore* m_store;
    IMessages* m_messages;
    bool m_loginMode;
    std::function<void()> m_onUserChanged;
    std::vector<LoginEntry> m_entries;
    int m_selection = -1;
    // The account that passed the check, as its row says.
    int m_id = -1;
    std::string m_name;
    int m_level = -1;
};

// The reason `name` cannot take a new password (a text key of the message), or "" when it can.
std::string CheckNewPassword(const std::string& name, const std::string& password,
                             const std::string& confirmation);
