// A lock whose holder can no longer let go (killed while its threads wait on a disk that does not answer,
// a zombie that keeps its files) is taken over by the next start; a holder that lives never is. The test
// keeps the flock open itself, standing for the descriptor such a holder keeps, on a file that names it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/drive_claims.h"
#include "platform/drive_table.h"
#include "platform/lock_holder.h"
#include "platform/named_lock.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A child that ended at once: while `reaped` is false it stays a zombie until the object goes.
class EndedChild {
  public:
    explicit EndedChild(bool reaped) {
        m_pid = fork();
        if (m_pid == 0) _exit(0);
        // Its start time stays readable until it is reaped.
        while (ReadFile("/proc/" + std::to_string(m_pid) + "/stat").find(") Z ") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(ProcessStartTime(m_pid, &m_start));
        if (reaped) Reap();
    }
    ~EndedChild() { Reap(); }
    std::string Name() const { return LockHolderName(m_pid, m_start, geteuid()); }

  private:
    void Reap() {
        if (!m_reaped) waitpid(m_pid, nullptr, 0);
        m_reaped = true;
    }
    pid_t m_pid;
    bool m_reaped = false;
    unsigned long long m_start = 0;
};

std::string OwnNameWith(unsigned long long startDelta) {
    unsigned long long start = 0;
    EXPECT_TRUE(ProcessStartTime(getpid(), &start));
    return LockHolderName(getpid(), start + startDelta, geteuid());
}

// The name with one of its fields (0: the tag, 1: the boot, 2: the pid namespace) replaced.
std::string WithField(const std::string& name, int index, const std::string& value) {
    std::istringstream in(name);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    fields[index] = value;
    std::string out;
    for (const std::string& f : fields) out += f + " ";
    return out + "\n";
}

// A pid no process has now.
pid_t FreePid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

TEST(LockHolder, OnlyAHolderThatCannotLetGoIsTakenOver) {
    EndedChild dead(true), zombie(false);
    const std::string own = OwnLockHolderName();
    ASSERT_FALSE(own.empty());
    struct Case {
        const char* what;
        std::string name;
        LockHolder expected;
    } cases[] = {
        {"this process", own, LockHolder::Alive},
        {"a pid whose process ended and was reaped", dead.Name(), LockHolder::Gone},
        {"a zombie", zombie.Name(), LockHolder::Zombie},
        {"this pid, but a process started at another time", OwnNameWith(1), LockHolder::Gone},
        {"another user's pid that cannot be seen", LockHolderName(FreePid(), 1, geteuid() + 1),
         LockHolder::Unknown},
        {"another boot", WithField(own, 1, "00000000-0000-0000-0000-000000000000"), LockHolder::Unknown},
        {"another pid namespace", WithField(own, 2, "pid:[1]"), LockHolder::Unknown},
        {"no name (a holder that could not write it)", "", LockHolder::Unknown},
        {"not a name", "12345\n", LockHolder::Unknown},
        {"another tag", WithField(own, 0, "x"), LockHolder::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JudgeLockHolder(c.name), c.expected) << c.what << ": " << c.name;
        EXPECT_EQ(MayTakeOver(c.expected), c.expected == LockHolder::Gone || c.expected == LockHolder::Zombie)
            << c.what;
    }
    EXPECT_TRUE(MayTakeOver(LockHolder::Dying));
}

class LockTakeoverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("takeover_" + std::to_string(getpid()));
        fs::create_directories(dir / "run");
        fs::create_directories(dir / "drive");
        setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        g_DriveTable.Clear();
    }
    void TearDown() override {
        for (int fd : planted) close(fd);
        g_DriveTable.Clear();
        unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(dir);
    }
    // The named lock's file, as CNamedLock makes it.
    std::string NamedLockFile() const { return (dir / "run" / "tovrel" / "Vistrel_Client.lock").string(); }
    std::string FolderLockFile() const { return (dir / "drive" / kFolderLockName).string(); }
    // The lock on `file` held by a descriptor of the test's, the file naming `holder`.
    void PlantHolder(const std::string& file, const std::string& holder) {
        fs::create_directories(fs::path(file).parent_path());
        fs::permissions(fs::path(file).parent_path(), fs::perms::owner_all);
        const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        ASSERT_EQ(ftruncate(fd, 0), 0);
        ASSERT_EQ(write(fd, holder.data(), holder.size()), static_cast<ssize_t>(holder.size()));
        planted.push_back(fd);
    }
    static ino_t Inode(const std::string& file) {
        struct stat st {};
        return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // `starters` processes take the lock at once (`take` in each); how many got it. Each keeps what it
    // took until all have answered.
    template <class Take>
    static int TakenAtOnce(int starters, Take take) {
        int go[2], answers[2];
        EXPECT_EQ(pipe(go), 0);
        EXPECT_EQ(pipe(answers), 0);
        std::vector<pid_t> pids;
        for (int i = 0; i < starters; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                close(go[1]);
                char c;
                (void)!read(go[0], &c, 1);  // all start together once the pipe closes
                const bool taken = take();
                c = taken ? 'y' : 'n';
                (void)!write(answers[1], &c, 1);
                pause();
                _exit(0);
            }
            pids.push_back(pid);
        }
        close(go[0]);
        close(go[1]);
        int taken = 0;
        for (int i = 0; i < starters; ++i) {
            char c = 0;
            EXPECT_EQ(read(answers[0], &c, 1), 1);
            taken += c == 'y';
        }
        for (pid_t pid : pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(answers[0]);
        close(answers[1]);
        return taken;
    }
    fs::path dir;
    std::vector<int> planted;
};

TEST_F(LockTakeoverTest, ANamedLockWhoseHolderCannotLetGoIsTakenOverByOneStartOnly) {
    struct Case {
        const char* what;
        bool zombie;
    } cases[] = {{"a holder that is gone", false}, {"a zombie holder", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndedChild holder(!c.zombie);
        PlantHolder(NamedLockFile(), holder.Name());
        // Several starts at once: one takes it, the others find it held by that one, alive.
        EXPECT_EQ(TakenAtOnce(4,
                              [] {
                                  static CNamedLock lock;  // kept until the child is killed
                                  return lock.Acquire("Vistrel Client");
                              }),
                  1);
        CNamedLock mine;
        ASSERT_TRUE(mine.Acquire("Vistrel Client"));
        EXPECT_EQ(ReadFile(NamedLockFile()), OwnLockHolderName());
        // This process lives: nobody takes the lock from it.
        CNamedLock second;
        EXPECT_FALSE(second.Acquire("Vistrel Client"));
        mine.Release();
        EXPECT_EQ(ReadFile(NamedLockFile()), "") << "a lock let go names nobody";
        close(planted.back());
        planted.pop_back();
    }
}

TEST_F(LockTakeoverTest, AHolderThatLivesKeepsItsLock) {
    // Another process holds the lock and lives; its file stays the one at the path.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        CNamedLock named;
        CFolderLocks folder;
        const bool held = named.Acquire("Vistrel Client") &&
                          folder.Acquire((dir / "drive").string()) == CFolderLocks::Result::Acquired;
        const char c = held ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const ino_t named = Inode(NamedLockFile()), folder = Inode(FolderLockFile());
    CNamedLock mine;
    EXPECT_FALSE(mine.Acquire("Vistrel Client"));
    CFolderLocks locks;
    EXPECT_EQ(locks.Acquire((dir / "drive").string()), CFolderLocks::Result::Held);
    EXPECT_EQ(Inode(NamedLockFile()), named);
    EXPECT_EQ(Inode(FolderLockFile()), folder);
    // Once it is killed and reaped, the kernel lets its locks go: taken as they are.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(mine.Acquire("Vistrel Client"));
    EXPECT_EQ(locks.Acquire((dir / "drive").string()), CFolderLocks::Result::Acquired);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(LockTakeoverTest, AFolderLockAndADriveClaimAfterAHolderThatCannotLetGo) {
    EndedChild zombie(false);
    PlantHolder(FolderLockFile(), zombie.Name());
    const ino_t planted = Inode(FolderLockFile());
    // Two starts on the drive at once: one takes it over.
    EXPECT_EQ(TakenAtOnce(3,
                          [this] {
                              static CFolderLocks locks;
                              return locks.Acquire((dir / "drive").string()) ==
                                     CFolderLocks::Result::Acquired;
                          }),
              1);
    // The drive's claim of a start takes it over, and keeps it while the file at the path is the one taken.
    g_DriveTable.Set('E', (dir / "drive").string());
    CFolderLocks locks;
    CDriveClaims claims(locks, (dir / "DriveMounts.ini").string());
    EXPECT_EQ(claims.Claim('E', true), CFolderLocks::Result::Acquired);
    EXPECT_NE(Inode(FolderLockFile()), planted);
    EXPECT_EQ(ReadFile(FolderLockFile()), OwnLockHolderName());
    EXPECT_EQ(claims.Claim('E', true), CFolderLocks::Result::Acquired);
    // Another start finds this one alive.
    CFolderLocks other;
    EXPECT_EQ(other.Acquire((dir / "drive").string()), CFolderLocks::Result::Held);
    // A lock file of several links (a folder copied by hard links) is shared with its other names, and so
    // is what it says: its holder wrote no name there, and what is there may name one that is gone.
    const fs::path copy = dir / "copy";
    fs::create_directories(copy);
    fs::create_hard_link(FolderLockFile(), copy / kFolderLockName);
    {
        CFolderLocks holder;
        ASSERT_EQ(holder.Acquire(copy.string()), CFolderLocks::Result::Held) << "this process holds it";
    }
    locks.ReleaseAll();
    EndedChild gone(true);
    PlantHolder(FolderLockFile(), gone.Name());
    EXPECT_EQ(other.Acquire(copy.string()), CFolderLocks::Result::Held);
    EXPECT_EQ(ReadFile(FolderLockFile()), gone.Name());
    fs::remove_all(copy);
    // No file of a replacement is left in the drive's folder.
    for (const auto& entry : fs::directory_iterator(dir / "drive"))
        EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos) << entry.path();
}

}  // namespace
