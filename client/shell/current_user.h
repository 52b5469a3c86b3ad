#pragma once
// The logged-in user and what each user level may do.
#include <mutex>
#include <string>

// User levels: 0 administrator, 1 user, 2 guest; -1 nobody.
inline constexpr int kLevelAdmin = 0;
inline constexpr int kLevelUser = 1;
inline constexpr int kLevelGuest = 2;
inline constexpr int kLevelNobody = -1;

// Rights asked of CheckUserRight: 0 log in or out, 2 playback, 3 settings, 4 logs, 5 e-map, 6 live-view
// operations, 7 e-map editing (1 is asked by nobody).
inline constexpr int kRightLogin = 0;
inline constexpr int kRightPlayback = 2;
inline constexpr int kRightConfig = 3;
inline constexpr int kRightLogs = 4;
inline constexpr int kRightEMap = 5;
inline constexpr int kRightLiveView = 6;
inline constexpr int kRightEMapEdit = 7;

// True when a user of `level` holds `right` (administrators all; users all but 1 and 7; guests, nobody and
// levels outside 0..2 only 0 and 3).
bool LevelGrants(int level, int right);

// "admin", "user", "guest"; a level outside 0..2 shows as its number.
std::string LevelName(int level);

struct CURRENT_USER {
    std::string name;
    int level = kLevelNobody;
    bool LoggedIn() const { return !name.empty() && level != kLevelNobody; }
};

// The logged-in user. Written on the UI thread; engine threads read the name for their log rows, so every
// access goes through the lock.
class CCurrentUser {
  public:
    CURRENT_USER Get() const {
        std::lock_guard guard(m_lock);
        return m_user;
    }
    std::string Name() const { return Get().name; }
    int Level() const { return Get().level; }
    bool LoggedIn() const { return Get().LoggedIn(); }
    void Set(std::string name, int level) {
        std::lock_guard guard(m_lock);
        m_user = {std::move(name), level};
    }
    void Clear() { Set({}, kLevelNobody); }

  private:
    mutable std::mutex m_lock;
    CURRENT_USER m_user;
};

extern CCurrentUser g_CurrentUser;
