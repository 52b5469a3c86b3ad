#pragma once
// What the user management page does, without the page: its rows, the browse and edit modes, and the
// Add, Modify, Delete and Save rules. It never reads stored passwords; password edits start empty, and a
// Modify with both left empty keeps the password.
#include <functional>
#include <string>
#include <vector>

class CDataStore;
class IMessages;

struct UserRow {
    int id = 0;
    std::string name;
    int level = 0;
};

// Which controls of the page are enabled.
struct UserPageEnables {
    bool add, modify, del, save, cancel, nameEdit, passwordEdits, levelList;
    bool operator==(const UserPageEnables&) const = default;
};

// The edits of the page.
struct UserEdits {
    std::string name, password, confirmation;
    int level = 0;  // position in the level list
    int id = -1;    // the ID edit
};

class CUserPageModel {
  public:
    // `onUserChanged` runs when a Save changed the logged-in user's own level.
    CUserPageModel(CDataStore* store, IMessages* messages, std::function<void()> onUserChanged = nullptr);

    // Reloads the rows (an administrator sees all, anybody else his own) and goes to browse mode.
    void Refresh();
    const std::vector<UserRow>& Rows() const { return m_rows; }
    bool Browsing() const { return m_browse; }
    bool Adding() const { return m_adding; }
    UserPageEnables Enables() const;
    const UserEdits& Edits() const { return m_edits; }

    // A click in the list: row index or -1.
    void Select(int row);
    int Selection() const { return m_selection; }
    void Add();
    void Modify();
    void Cancel();
    void Delete();
    // Save with the edits as typed (the name counts only while adding; the level only for an
    // administrator). True when saved.
    bool Save(const UserEdits& typed);

  private:
    bool IsAdmin() const;
    bool IsLastAdmin(int id) const;
    bool NameTaken(const std::string& name) const;
    void Refused(const std::string& text);

    CDataStore* m_store;
    IMessages* m_messages;
    std::function<void()> m_onUserChanged;
    std::vector<UserRow> m_rows;
    int m_selection = -1;
    bool m_browse = true;
    bool m_adding = false;
    UserEdits m_edits;
};

// The reason a Save with these texts is refused, as a message text key, or "" (checks in the page's order).
std::string CheckUserSave(const std::string& name, const std::string& password,
                          const std::string& confirmation);
