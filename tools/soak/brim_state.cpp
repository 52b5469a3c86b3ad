/*
 * Judges recording files by their own bytes and the age of their last write, and keeps the result
 * as text for a later reader. MeasureBrim classes each listed file through BrimFileState, which
 * asks RecordingFinished first, and writes one line per file. ReadBrimState parses those lines
 * back, so the two must keep the same words and field order. The stage picks the file name, so one
 * measure does not overwrite the other.
 */
#include "tools/soak/brim_state.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "media/avi_format.h"
#include "media/media_format.h"
#include "tools/soak/avi_scan.h"

namespace fs = std::filesystem;

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The magic at the start of the trailer is the whole test. A file that does not open gives a tellg
// of -1, which the cast turns into a huge size; the read then fails and the answer is still false.
bool StreamFileIndexed(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const auto size = static_cast<uint64_t>(in.tellg());
    if (size < sizeof(STREAM_FILE_HEADER) + kIndexTrailerBytes) return false;
    INDEX_HEADER index{};
    in.seekg(static_cast<std::streamoff>(size - kIndexTrailerBytes));
    return in.read(reinterpret_cast<char*>(&index), sizeof index) && HasMagic(index.magic, kIndexMagic);
}

const char* StateName(BrimFile::State s) {
    switch (s) {
        case BrimFile::kWhole: return "whole";
        case BrimFile::kUnfinished: return "unfinished";
        case BrimFile::kRecording: return "recording";
        case BrimFile::kGone: return "gone";
    }
    return "?";
}

std::string StateFile(const std::string& runFolder, BrimStage stage) {
    return runFolder + (stage == BrimStage::kHeld ? "/brim-held.txt" : "/brim-state.txt");
}

double Now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

bool RecordingFinished(const std::string& path) {
    if (EndsWith(path, ".264")) return StreamFileIndexed(path);
    std::error_code ec;
    if (fs::exists(AviJournalPath(path), ec)) return false;
    const AviScan scan = ScanAviLayout(path);
    return scan.riffOk && scan.moviSized && scan.hasIndex;
}

BrimFile::State BrimFileState(const std::string& path, double now, bool held) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return BrimFile::kGone;
    // Asked before the age, so a file closed a second ago counts as whole, not recording. After
    // this only the age decides: written 3 s ago is recording, 7 s ago unfinished, and with held
    // set both are unfinished.
    if (RecordingFinished(path)) return BrimFile::kWhole;
    const double mtime = st.st_mtim.tv_sec + st.st_mtim.tv_nsec / 1e9;
    return !held && now - mtime <= kStillWrittenSec ? BrimFile::kRecording : BrimFile::kUnfinished;
}

int MeasureBrim(const std::string& runFolder, const std::string& drive, BrimStage stage) {
    const double now = Now();
    std::ifstream listed(runFolder + "/brim.txt");
    std::ofstream out(StateFile(runFolder, stage));
    if (!listed || !out) return 1;
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", now);
    out << "measured " << at << "\n";
    BrimFile f;
    // The path is the rest of the line, so it may hold spaces. The first line that does not parse
    // ends the loop, and those after it are not measured.
    for (std::string path; listed >> f.heldMtime >> f.heldSize && std::getline(listed >> std::ws, path);)
        out << "file " << StateName(BrimFileState(path, now, stage == BrimStage::kHeld)) << " " << std::to_string(f.heldMtime) << " "
            << f.heldSize << " " << path << "\n";
    // A journal stays beside an AVI file only while it is written or still to be finished.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(fs::path(drive) / "MediaRecord", ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() < 2 || name[0] != '.' || !EndsWith(name, ".avi.journal")) continue;
        // Drops the leading dot and the 8 characters of .journal: .cam.avi.journal has 16, which
        // leaves the 7 of cam.avi.
        const fs::path avi = it->path().parent_path() / name.substr(1, name.size() - 1 - 8);
        struct stat st {};
        // A journal whose AVI file is missing counts as not written, so it is listed too.
        const bool written = stat(avi.c_str(), &st) == 0 &&
                             now - (st.st_mtim.tv_sec + st.st_mtim.tv_nsec / 1e9) <= kStillWrittenSec;
        if (!written && stage == BrimStage::kAfter) out << "journal " << it->path().string() << "\n";
    }
    return out.good() ? 0 : 1;
}

BrimState ReadBrimState(const std::string& runFolder, BrimStage stage) {
    BrimState s;
    std::ifstream in(StateFile(runFolder, stage));
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        std::string kind, state;
        l >> kind;
        if (kind == "measured" && (l >> s.at)) s.measured = true;
        if (kind == "journal") {
            std::string path;
            std::getline(l >> std::ws, path);
            s.journals.push_back(path);
        }
        if (kind != "file") continue;
        BrimFile f;
        if (!(l >> state >> f.heldMtime >> f.heldSize) || !std::getline(l >> std::ws, f.path)) continue;
        // A word not known here, such as the ? of StateName, reads as unfinished.
        f.state = state == "whole"       ? BrimFile::kWhole
                  : state == "recording" ? BrimFile::kRecording
                  : state == "gone"      ? BrimFile::kGone
                                         : BrimFile::kUnfinished;
        s.files.push_back(f);
    }
    return s;
}
