#pragma once
#include <map>
#include <string>

// Disks mounted on recording drives' folders. A disk that is unmounted or unplugged leaves the folder it
// was mounted on behind, a plain folder of the file system around it (mostly the system disk): files
// written there would fill that disk and be hidden when the disk comes back. A drive's folder once seen
// as a mount is remembered (also for later starts), so that its plain folder is known for the disk being
// away.

enum class MountState {
    Mounted,  // the top of a file system of its own: a disk, a bind mount (or the root folder)
    Plain,    // a folder of the same file system and mount as its parent folder
    Unknown,  // its parent cannot be looked at
};
// The mount state of the folder open at `folder`.
MountState FolderMountState(int folder);

// Where the memory is kept: "DriveMounts.ini" of the program folder, section DRIVEMOUNTS, one key per
// drive letter whose value is the folder its disk was mounted on ("E=/mnt/usb-disk"). A letter mapped to
// another folder since counts as not remembered. Removing the key forgets the disk. A file of its own,
// written by the client alone (which holds the program folder's lock), so no other writer of
// "Config.ini" can lose it or have its own settings lost.
inline constexpr const char* kDriveMountsFile = "DriveMounts.ini";
inline constexpr const char* kDriveMountsSection = "DRIVEMOUNTS";

// Not thread safe: its holder serialises the calls.
class CDriveMounts {
  public:
    // `file` empty: kDriveMountsFile of the program folder, or memory alone while there is none.
    explicit CDriveMounts(std::string file = {}) : m_file(std::move(file)) {}

    // Whether `letter`'s disk was seen mounted on `folder`. The file is read again when it changed, so a
    // key removed while the client runs is forgotten at the next look.
    bool Remembered(char letter, const std::string& folder);
    // Remembers it, in the file when it can be written, else for as long as this object lives.
    void Remember(char letter, const std::string& folder);

  private:
    std::string File() const;
    void Reload();

    std::string m_file;
    std::map<char, std::string> m_saved;    // as the file had it when last read
    std::map<char, std::string> m_unsaved;  // seen mounted when the file could not be written
    struct Seen {
        bool exists = false;
        unsigned long long dev = 0, ino = 0, size = 0;
        long long mtimeSec = 0, mtimeNsec = 0;
        bool operator==(const Seen&) const = default;
    };
    Seen m_seen;
    bool m_read = false;
};
