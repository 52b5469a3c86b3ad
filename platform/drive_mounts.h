#pragma once
#include <map>
#include <optional>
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

// A drive's folder that is no mount point (a folder inside a disk, "D=/media/usb/cctv", or one of the
// system disk) is known by a mark the client keeps in it: kDriveMarkName, holding a random id. A disk
// that goes takes the mark with it; a folder of that name made again (on the disk beneath, by anything
// that makes the whole path) has none. The mark is remembered in section DRIVEMARKS of the same file,
// one key per letter, with the file system that held the folder: the id, a blank, "fs:" and the file
// system's identity (FileSystemId), a blank and the folder ("D=0f3a... fs:f9700f72acd59e54f
// /media/usb/cctv"; a line of an older client has no "fs:" part). A folder made again without the mark
// on that same file system (the user cleared it, or the start made the default one again) is the drive;
// on another one (the disk beneath) it is not. A letter mapped to another folder since counts as not
// remembered, and removing the key forgets the mark.
inline constexpr const char* kDriveMarkName = ".vistrel.drive";
inline constexpr const char* kDriveMarksSection = "DRIVEMARKS";

// The identity of the file system that holds the folder open at `folder`, the same after a reboot where
// the file system gives one: its id (statfs f_fsid; most file systems derive it from their UUID), else
// its mount's type and source ("server:/share"), else its device number (this boot only); with the part
// of it that the folder's mount shows (a bind mount's folder). Empty when none can be had.
std::string FileSystemId(int folder);

// The id of the mark in the folder open on `folder`; empty when it has none that is whole.
std::string ReadDriveMark(int folder);
// Gives the folder open on `folder` a mark with a new id, whole or not at all, through that descriptor;
// the id, or empty when it cannot be written (a read-only disk).
std::string WriteDriveMark(int folder);

// Not thread safe: its holder serialises the calls. Writes of the file are serialised across objects.
class CDriveMounts {
  public:
    // `file` empty: kDriveMountsFile of the program folder, or memory alone while there is none.
    explicit CDriveMounts(std::string file = {}) : m_file(std::move(file)) {}

    // Whether `letter`'s disk was seen mounted on `folder`. The file is read again when it changed, so a
    // key removed while the client runs is forgotten at the next look.
    bool Remembered(char letter, const std::string& folder);
    // Remembers it, in the file when it can be written, else for as long as this object lives.
    void Remember(char letter, const std::string& folder);
    // The mark remembered for `letter` at `folder`, empty when none is; *fileSystem (optional): the
    // identity of the file system that held it, empty when not remembered.
    std::string RememberedMark(char letter, const std::string& folder, std::string* fileSystem = nullptr);
    // Remembers `letter`'s mark and its file system as Remember does its disk.
    void RememberMark(char letter, const std::string& folder, const std::string& mark,
                      const std::string& fileSystem = {});
    // Forgets `letter`'s mark (its folder is a mount point now, known by that).
    void ForgetMark(char letter);

  private:
    std::string File() const;
    void Reload();
    // Sets (or with nullopt removes) `letter`'s key in `section` of the file; false when it was not saved.
    bool Save(const char* section, char letter, const std::optional<std::string>& value);

    std::string m_file;
    std::map<char, std::string> m_saved;    // as the file had it when last read
    std::map<char, std::string> m_unsaved;  // seen mounted when the file could not be written
    std::map<char, std::string> m_savedMarks,
        m_unsavedMarks;  // "<id> fs:<file system> <folder>", the same way
    struct Seen {
        bool exists = false;
        unsigned long long dev = 0, ino = 0, size = 0;
        long long mtimeSec = 0, mtimeNsec = 0;
        bool operator==(const Seen&) const = default;
    };
    Seen m_seen;
    bool m_read = false;
};

// Forgets what `file` (empty: the program folder's) remembers of `letter`'s disk, its mount and its mark,
// so that the next claim of the drive takes its folder as it is now. False when the file could not be
// written.
bool ForgetDriveDisk(char letter, const std::string& file = {});
