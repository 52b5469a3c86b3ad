#pragma once
// What a kill or a power cut leaves of a recording, in either format, for the tests of the recovery: the
// frames that reached the disk, without the close's index or counts, and for AVI the writer's journal
// beside the file.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/engine/engine_time.h"
#include "media/avi_format.h"
#include "media/avi_writer.h"
#include "media/recording_layout.h"
#include "test_support.h"

struct CutRecording {
    std::vector<uint8_t> bytes, journal;  // journal: empty for a ".264" file
};

// `frames` video frames 40 ms apart (a key frame every 25), each followed by a sound frame. `scratch`: a
// path the AVI writer may use for a moment.
inline CutRecording MakeCutRecording(bool avi, int frames, const std::string& scratch) {
    CutRecording r;
    if (!avi) {
        STREAM_FILE_HEADER h{};
        SetMagic(h.magic, kStreamFileMagic);
        h.width = 352;
        h.height = 288;
        r.bytes.resize(sizeof h);
        std::memcpy(r.bytes.data(), &h, sizeof h);
        for (int i = 0; i < frames; ++i) {
            for (const bool video : {true, false}) {
                const auto f = MakeFrame(video, 5000 + 40 * i, video && i % 25 == 0, 2 * i + (video ? 0 : 1));
                r.bytes.insert(r.bytes.end(), f.begin(), f.end());
            }
        }
        return r;
    }
    AVI_WRITER* w = nullptr;
    AviWriter_Create(&w, scratch.c_str());
    const AVI_VIDEO_PARAMS v{0, 25, 352, 288};
    const AVI_AUDIO_PARAMS a{0, 1, 8000, 8000, 1, 8};
    AviWriter_SetVideoParams(w, &v);
    AviWriter_SetAudioParams(w, &a);
    AviWriter_WriteHeader(w);
    for (int i = 0; i < frames; ++i) {
        std::vector<uint8_t> data(300, static_cast<uint8_t>(i));
        const bool key = i % 25 == 0;
        if (key) {
            const uint8_t sps[5] = {0, 0, 0, 1, 0x67};
            std::memcpy(data.data(), sps, 5);
        }
        AviWriter_WriteChunk(w, data.data(), 300, key ? kAviChunkKeyFrame : kAviChunkVideo, 5000 + 40 * i);
        AviWriter_WriteChunk(w, data.data(), 160, kAviChunkAudio, 0);
    }
    AviWriter_Flush(w);
    r.bytes = Slurp(scratch);
    r.journal = Slurp(AviJournalPath(scratch));
    AviWriter_Destroy(w);
    std::filesystem::remove(scratch);
    std::filesystem::remove(AviJournalPath(scratch));
    return r;
}

// Writes the recording (and its journal) at the local path `local`, making its folders.
inline void PlaceCutRecording(const std::string& local, const CutRecording& r) {
    std::filesystem::create_directories(std::filesystem::path(local).parent_path());
    std::ofstream(local, std::ios::binary)
        .write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
    if (!r.journal.empty())
        std::ofstream(AviJournalPath(local), std::ios::binary)
            .write(reinterpret_cast<const char*>(r.journal.data()),
                   static_cast<std::streamsize>(r.journal.size()));
}

// "X:\MediaRecord\<day>\cam-80-1\Record<kind>t_yy_mm_dd_hh_mm_ss.<ext>" for a recording named for `when`.
inline std::string CutRecordingPath(char drive, time_t when, bool avi, const char* kind = "N") {
    const struct tm s = LocalTime(when);
    char name[64];
    std::snprintf(name, sizeof name, "Record%st_%02d_%02d_%02d_%02d_%02d_%02d.%s", kind, s.tm_year % 100,
                  s.tm_mon + 1, s.tm_mday, s.tm_hour, s.tm_min, s.tm_sec, avi ? "avi" : "264");
    return std::string(1, drive) + ":\\MediaRecord\\" + DayFolderName(s) + "\\cam-80-1\\" + name;
}
