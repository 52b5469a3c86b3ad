#pragma once
// What a power cut leaves: the data and folder entries the disk confirmed. The test binary's fdatasync and
// fsync take the C library's place (sync_ledger.cpp): while a ledger is open they note, per file, the
// length it had when its data was confirmed and, per folder, the entries it held when they were; or they
// fail as a disk that turned read-only or broke (EIO) does.
#include <string>

class CSyncLedger {
  public:
    CSyncLedger();
    ~CSyncLedger();
    CSyncLedger(const CSyncLedger&) = delete;
    CSyncLedger& operator=(const CSyncLedger&) = delete;

    // From now on every sync fails with EIO (true), or passes again.
    void Fail(bool on);
    // From now on the syncs of files and folders under `folder` fail with EIO (one disk broke).
    void Fail(const std::string& folder);
    // Whether the disk confirmed the file at `path`, its data and its folder entry, since the ledger opened.
    bool Confirmed(const std::string& path) const;
    // The power cut under `folder`: a file whose folder entry was never confirmed goes, every other one is
    // cut to the length the disk last confirmed of it (0 when none).
    void PowerCut(const std::string& folder) const;
};
