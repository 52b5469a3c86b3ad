// The offscreen screen file goes into the user's own runtime folder, never into the shared temporary
// folder where another user could foresee its name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/offscreen_screen.h"
#include "db/tests/db_fixture.h"
#include "platform/file_util.h"

namespace fs = std::filesystem;

namespace {

// Puts one environment variable back when the scope ends, even if a failed ASSERT returns early; a
// variable that was unset is unset again, not left empty.
class SavedEnv {
  public:
    explicit SavedEnv(const char* name) : m_name(name), m_had(getenv(name) != nullptr) {
        // Copied because a later setenv may invalidate the pointer that getenv returned.
        if (m_had) m_value = getenv(name);
    }
    ~SavedEnv() {
        if (m_had)
            setenv(m_name, m_value.c_str(), 1);
        else
            unsetenv(m_name);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the test passes literals.
    const char* m_name;
    bool m_had;
    std::string m_value;
};

TEST(OffscreenScreenTest, FileGoesToTheRuntimeFolder) {
    SavedEnv platform("QT_QPA_PLATFORM"), runtime("XDG_RUNTIME_DIR"), tmp("TMPDIR");
    const std::string dir = MakeTempDir();
    fs::create_directories(dir + "/run");
    // XDG asks for mode 0700 here, while create_directories follows the umask (022 would give
    // 0755).
    fs::permissions(dir + "/run", fs::perms::owner_all);
    fs::create_directories(dir + "/tmp");
    setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    // Starts empty, so a file that strayed here would fail the is_empty check below.
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);

    setenv("QT_QPA_PLATFORM", "xcb", 1);
    EXPECT_EQ(GiveOffscreenAScreen(), "") << "only the offscreen platform gets a screen";
    EXPECT_STREQ(getenv("QT_QPA_PLATFORM"), "xcb");

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string file = GiveOffscreenAScreen();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(fs::path(file).parent_path(), fs::path(RuntimeDir()));
    EXPECT_TRUE(fs::exists(file));
    // The call rewrites the variable itself, appending the returned path to the platform name.
    EXPECT_EQ(std::string(getenv("QT_QPA_PLATFORM")), "offscreen:configfile=" + file);
    EXPECT_TRUE(fs::is_empty(dir + "/tmp")) << "nothing in the shared temporary folder";
    RemoveTree(dir);
}

}  // namespace
