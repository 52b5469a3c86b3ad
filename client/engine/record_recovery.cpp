// Recordings cut by a crash: a file whose program was killed or lost power has no FILEINFO row (rows are
// written at close) and, as AVI, no index. At start, before anything records, the recordings of the last
// days that have no row are walked to find how far they really go, and listed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "client/engine/channel_manager.h"
#include "client/engine/engine_time.h"
#include "client/engine/record_path.h"
#include "media/avi_reader.h"
#include "media/stream_file_walk.h"
#include "platform/drive_table.h"
#include "platform/text_convert.h"

namespace {

// What a walk of a recording found.
struct Walked {
    bool playable = false;    // at least one video frame
    uint32_t durationMs = 0;  // first to last video frame
};

bool ReadAt(int fd, uint64_t offset, void* data, size_t n) {
    return pread(fd, data, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
}

bool WriteAt(int fd, uint64_t offset, const void* data, size_t n) {
    return pwrite(fd, data, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
}

// The stream container: frames up to the index of a closed file, or up to the first damaged or cut frame
// of an unclosed one. Device timestamps are 32-bit milliseconds and may wrap.
Walked WalkContainer(int fd, uint64_t size) {
    Walked w;
    STREAM_FILE_HEADER fh;
    if (size < sizeof fh || !ReadAt(fd, 0, &fh, sizeof fh) || !HasMagic(fh.magic, kStreamFileMagic)) return w;
    bool first = true;
    uint32_t firstTs = 0;
    WalkStreamFileFrames([fd](uint64_t at, void* data, size_t n) { return ReadAt(fd, at, data, n); }, size,
                         UINT32_MAX,
                         [&](uint64_t, const FRAME_HEADER& h, bool video) {
                             if (!video) return;
                             if (first) firstTs = h.timestamp;
                             first = false;
                             w.playable = true;
                             w.durationMs = h.timestamp - firstTs;
                         });
    return w;
}

// Whether the bytes of an AVI file from `pos` on are what a kill leaves of a chunk: less than a chunk
// header, or a video or audio chunk whose data reaches past the end of the file.
bool IsCutChunk(int fd, int64_t pos, int64_t size) {
    if (size - pos < 8) return true;
    // The header alone: a kill between the header's write and the data's leaves no data to read.
    uint8_t head[8];
    if (!ReadAt(fd, static_cast<uint64_t>(pos), head, sizeof head)) return false;
    if (std::memcmp(head, kAviVideoChunkId, 4) != 0 && std::memcmp(head, kAviAudioChunkId, 4) != 0) return false;
    const uint32_t n = uint32_t{head[4]} | uint32_t{head[5]} << 8 | uint32_t{head[6]} << 16 | uint32_t{head[7]} << 24;
    return pos + 8 + int64_t{n} + (n & 1) > size;
}

// AVI: the chunks as the reader walks them. An unfinished file (no movi size: its recorder was killed)
// is finished as the writer's close would have finished it with the chunks that reached the disk: a
// chunk cut at the end is dropped, then the counts, the movi size, idx1 and the RIFF size are written.
// A file whose tail is anything but a cut chunk is left as it is, and readers walk it.
Walked WalkAvi(int fd, uint64_t fileSize, const std::string& path) {
    Walked w;
    AVI_HEADER head;
    if (AviReader_ReadHeader(fd, &head) != 0 || !head.riffTags) return w;
    const uint32_t usPerFrame = head.usPerFrame ? head.usPerFrame : 40000;
    const bool finished = head.moviSize != 0;
    const int64_t size = static_cast<int64_t>(fileSize);
    const int64_t end =
        finished ? std::min<int64_t>(int64_t{kAviMoviSizeOffset} + 4 + head.moviSize, size) : size;
    std::vector<AVI_INDEX_ENTRY> index;
    uint32_t videoFrames = 0, audioBytes = 0;
    const int64_t pos = AviReader_WalkChunks(fd, kAviFirstChunkOffset, end, [&](const AVI_CHUNK& c) {
        // A last chunk without its pad byte is not whole either.
        if (!finished && c.next > end) return false;
        const uint32_t padded = c.size + (c.size & 1u);
        if (c.type == 1) {
            ++videoFrames;
        } else {
            audioBytes += c.size;
        }
        if (!finished && index.size() < kAviMaxIndexEntries) {
            AVI_INDEX_ENTRY e{};
            std::memcpy(e.chunkId, c.type == 1 ? kAviVideoChunkId : kAviAudioChunkId, 4);
            e.flags = AviReader_IsKeyFrameChunk(c) ? kAviKeyFrameFlag : 0;
            e.offset = static_cast<uint32_t>(c.offset);
            e.size = padded;
            index.push_back(e);
        }
        return c.next <= end;
    });
    w.playable = videoFrames > 0;
    w.durationMs = videoFrames > 1 ? static_cast<uint32_t>(uint64_t{videoFrames - 1} * usPerFrame / 1000) : 0;
    if (finished || !w.playable) return w;
    if (pos != size && (!IsCutChunk(fd, pos, size) || ftruncate(fd, pos) != 0)) return w;
    const int64_t cut = size - pos;
    auto u32 = [](uint32_t v) {
        std::array<uint8_t, 4> b{};
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    const uint32_t moviBytes = static_cast<uint32_t>(pos - kAviFirstChunkOffset);
    const uint32_t indexBytes = static_cast<uint32_t>(index.size() * sizeof(AVI_INDEX_ENTRY));
    const auto frames = u32(videoFrames), audio = u32(audioBytes), movi = u32(moviBytes + 4),
               riff = u32(static_cast<uint32_t>(pos + 8 + indexBytes - 8));
    uint8_t idx1[8] = {'i', 'd', 'x', '1'};
    std::memcpy(idx1 + 4, u32(indexBytes).data(), 4);
    // idx1 first, the header places after it: a file cut again midway still reads as unfinished.
    const bool ok = WriteAt(fd, pos, idx1, 8) && WriteAt(fd, pos + 8, index.data(), indexBytes) &&
                    WriteAt(fd, kAviTotalFramesOffset, frames.data(), 4) &&
                    WriteAt(fd, kAviVideoLengthOffset, frames.data(), 4) &&
                    WriteAt(fd, kAviAudioLengthOffset, audio.data(), 4) &&
                    WriteAt(fd, kAviRiffSizeOffset, riff.data(), 4) &&
                    WriteAt(fd, kAviMoviSizeOffset, movi.data(), 4);
    if (ok) fsync(fd);
    const std::string dropped = cut > 0 ? ", a cut chunk of " + std::to_string(cut) + " bytes dropped" : "";
    std::fprintf(stderr, "Recording recovery: %s %s (%u video frames, %.1f s%s)\n",
                 ok ? "finished the unclosed file" : "could not finish the unclosed file", path.c_str(),
                 videoFrames, w.durationMs / 1000.0, dropped.c_str());
    return w;
}

// "Record<N|A|P>t_YY_MM_DD_hh_mm_ss.264|.avi": kind, second of the day the recording started, format.
bool ParseRecordName(const std::string& name, int* kind, int* start, bool* avi) {
    int yy, mo, dd, hh, mi, ss;
    char letter, ext[4] = {};
    if (name.size() != 30 || name.compare(0, 6, "Record") != 0 ||
        std::sscanf(name.c_str(), "Record%ct_%2d_%2d_%2d_%2d_%2d_%2d.%3s", &letter, &yy, &mo, &dd, &hh, &mi,
                    &ss, ext) != 8)
        return false;
    if (hh > 23 || mi > 59 || ss > 59) return false;
    *kind = letter == 'A' ? kRecordAlarm : letter == 'P' ? kRecordPlan : kRecordManual;
    *start = hh * 3600 + mi * 60 + ss;
    *avi = std::strcmp(ext, "avi") == 0;
    return *avi || std::strcmp(ext, "264") == 0;
}

// Entry names of a folder (links and dot entries left out) that are folders or regular files.
std::vector<std::string> ListFolder(int folder, bool folders) {
    std::vector<std::string> names;
    const int fd = dup(folder);
    if (fd < 0) return names;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return names;
    }
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        struct stat st {};
        if (fstatat(folder, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) names.push_back(e->d_name);
    }
    closedir(dir);
    return names;
}

}  // namespace

int CChannelManager::RecoverRecordings() {
    CDbConnection* db = GetDbConnection();
    if (!db) return 0;
    const time_t now = EngineNow();
    int listed = 0;
    for (int back = 0; back < kRecoverDays; ++back) {
        const struct tm dayTime = LocalTime(now - static_cast<time_t>(back) * 86400);
        const std::string day = DayFolderName(dayTime);
        std::set<std::string> known;
        CDbRecordset rs(db);
        if (rs.Open("select [PATH] from FILEINFO where [DATE] = ?", 1, {day}) != 1) continue;
        for (; !rs.IsEOF(); rs.MoveNext()) known.insert(rs.GetText("PATH"));
        rs.Close();
        for (char letter : g_DriveTable.Letters()) {
            const std::string drive = g_DriveTable.Folder(letter);
            const int root = open(drive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (root < 0) continue;
            const int media = openat(root, "MediaRecord", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            close(root);
            if (media < 0) continue;
            const int dayFolder = openat(media, day.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            close(media);
            if (dayFolder < 0) continue;
            for (const std::string& channelName : ListFolder(dayFolder, true)) {
                const int channelFolder =
                    openat(dayFolder, channelName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (channelFolder < 0) continue;
                for (const std::string& name : ListFolder(channelFolder, false)) {
                    int kind = 0, start = 0;
                    bool avi = false;
                    if (!ParseRecordName(name, &kind, &start, &avi)) continue;
                    const std::string stored =
                        std::string(1, letter) + ":\\MediaRecord\\" + day + "\\" + channelName + "\\" + name;
                    if (known.count(stored) != 0 || stored.size() >= kPathChars) continue;
                    const int fd = openat(channelFolder, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
                    if (fd < 0) continue;
                    struct stat st {};
                    fstat(fd, &st);
                    const time_t lastWrite = st.st_mtime;
                    const Walked w = avi ? WalkAvi(fd, static_cast<uint64_t>(st.st_size), stored)
                                         : WalkContainer(fd, static_cast<uint64_t>(st.st_size));
                    if (w.playable) fstat(fd, &st);  // the AVI finish may have grown the file
                    close(fd);
                    if (!w.playable) continue;
                    // The end is when the last bytes reached the disk, on the recording's own day; a
                    // modification time of another day falls back to the length of the frames.
                    const struct tm modified = LocalTime(lastWrite);
                    int end = modified.tm_hour * 3600 + modified.tm_min * 60 + modified.tm_sec;
                    if (DayFolderName(modified) != day || end < start)
                        end = start + static_cast<int>((w.durationMs + 999) / 1000);
                    FILE_RECORD_INFO info;
                    AnsiToWide(stored.c_str(), info.path, kPathChars);
                    info.kind = kind;
                    info.start = start;
                    info.end = std::min(end, 86400);
                    info.size = static_cast<float>(static_cast<double>(st.st_size) / 1048576.0);
                    if (AddFileInfo(&info) == 0) ++listed;
                }
                close(channelFolder);
            }
            close(dayFolder);
        }
    }
    return listed;
}
