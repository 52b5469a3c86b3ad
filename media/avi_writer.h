#pragma once
// Writes a recording as AVI: one H.264 video stream and one G.711 or G.726 audio stream, chunk by chunk,
// with the counts and the idx1 index filled in by AviWriter_Finish. Every function returns 0 or one of
// the kAviErr* codes of avi_format.h.
#include <cstdint>
#include <cstdio>

#include "media/avi_format.h"
#include "media/os_layer.h"

struct AVI_WRITER {
    FILE* file;
    uint32_t indexCount;
    uint32_t fileLength;
    uint32_t chunkCount;
    uint32_t videoFrames;
    uint32_t audioBytes;
    uint32_t moviBytes;  // chunk headers, data and pad bytes after the "movi" tag
    OS_LOCK* lock;
    AVI_VIDEO_PARAMS video;
    AVI_AUDIO_PARAMS audio;
    uint64_t firstVideoTime;
    uint64_t videoDuration;
    int folder;              // the folder the file was made in, open from then on; -1 when none
    int journal;             // descriptor of the chunk journal (avi_format.h), -1 when none
    uint64_t journalLength;  // bytes of it that hold whole entries
    bool damaged;            // a failed write could not be taken back: no more chunks, no finish
    bool finished;           // the last AviWriter_Finish completed the file: whole, its journal gone
    int64_t finishedBytes;   // the file's size when AviWriter_Finish closed it (from the open file), or -1
    uint32_t syncedLength;   // the chunks before this offset are confirmed by the disk (AviWriter_Sync)
    bool folderSynced;       // the file's and its journal's folder entries are confirmed
    char path[260];
    AVI_INDEX_ENTRY index[kAviMaxIndexEntries];
};

// kAviErrOpen for a path that does not fit the context's 260 bytes (it is never cut: the file would
// carry another name than its caller knows).
uint32_t AviWriter_Create(AVI_WRITER** out, const char* path);
// The file (and its journal) is made in the folder open on `folder` rather than the folder of its path,
// which then names the file alone; the context owns the descriptor from here on, also on failure.
// kAviErrArgument once the file is made.
uint32_t AviWriter_SetFolder(AVI_WRITER* ctx, int folder);
uint32_t AviWriter_SetVideoParams(AVI_WRITER* ctx, const void* params);
uint32_t AviWriter_SetAudioParams(AVI_WRITER* ctx, const void* params);
// Makes the file and its journal, both as new files: a name that anything already holds (a file, a
// link, a pipe) is neither followed, opened nor emptied, and the file is not started: kAviErrOpen. A
// file that is not started is not left behind. Both are made in the folder as it is opened here, and
// everything later done by name (the journal's removal) is done in that folder, wherever its path then
// leads (a folder renamed, a disk unmounted lazily).
uint32_t AviWriter_WriteHeader(AVI_WRITER* ctx);
// type: kAviChunkKeyFrame, kAviChunkVideo or kAviChunkAudio; timestamp in ms (video only).
// A write that fails here, in AviWriter_Flush or in the stream's own flushing, takes back every chunk
// that did not reach the file whole, also chunks accepted before: the file then ends after its last
// whole chunk, and the counts and the index describe exactly the chunks in it.
uint32_t AviWriter_WriteChunk(AVI_WRITER* ctx, const void* data, uint32_t length, int type,
                              uint32_t timestamp);
// Appends idx1 after the last chunk that reached the file, then fills in the counts and sizes; the movi
// size, by which readers know a finished file, goes last and only once the disk has confirmed everything
// before it; the file is finished when the disk has confirmed the movi size and the file's folder entry.
// The journal goes once the file is closed finished (`finished` says so); a finish that failed leaves it,
// so the file is known as unfinished. kAviErrShortWrite also when the file was finished whole but chunks
// it had accepted did not reach it (taken back, see AviWriter_WriteChunk). A confirmation that fails takes
// back the chunks written since the last AviWriter_Sync: the counts then describe what the disk holds.
uint32_t AviWriter_Finish(AVI_WRITER* ctx);
// Closes an open file and removes it and its journal, for a file that is not to be kept (one without
// a chunk).
uint32_t AviWriter_Discard(AVI_WRITER* ctx);
// Hands the chunks written so far to the kernel; the file stays open. kAviErrShortWrite when some did not
// reach it (see AviWriter_WriteChunk).
uint32_t AviWriter_Flush(AVI_WRITER* ctx);
// Hands the chunks to the kernel and has the disk confirm them: the journal's entries, then the file's
// data, and the first time the folder's entries of both. A confirmation that fails takes back the chunks
// written since the last one that succeeded (a power cut may lose them): the file then ends after the
// last confirmed chunk, kAviErrShortWrite.
uint32_t AviWriter_Sync(AVI_WRITER* ctx);
// Finishes an open file, then frees the context.
uint32_t AviWriter_Destroy(AVI_WRITER* ctx);

// The frame rate the finish writes for `videoFrames` frames whose timestamps span `durationMs`: rounded,
// 1 to 1000; 0 when it cannot be measured (the header's rate stays).
uint32_t AviWriter_MeasuredRate(uint32_t videoFrames, uint64_t durationMs);
