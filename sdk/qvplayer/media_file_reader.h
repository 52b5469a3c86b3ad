#pragma once
// Readers of the two recording layouts the player plays: the stream container (".264") and AVI. Both
// walk the file once when it is opened, so a recording that was never closed (no index yet) plays too,
// and every length is checked against the file before anything is read.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct MediaFrame {
    bool video = true;
    bool key = false;
    uint32_t time = 0;  // ms since the file's first frame
    // Video: one H.264 picture. Audio: the encoded payload without the device audio header.
    std::vector<uint8_t> payload;
};

class CMediaFileReader {
  public:
    virtual ~CMediaFileReader();
    // Opens a stream container or an AVI file (told apart by their magics); nullptr when the file
    // cannot be read or is neither.
    static std::unique_ptr<CMediaFileReader> Open(const std::string& path, int* error);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int AudioCodec() const { return m_audioCodec; }  // kAudioG711 or kAudioG726
    uint32_t DurationMs() const { return m_duration; }
    size_t FrameCount() const { return m_frames.size(); }
    // True when the walk stepped over bytes that hold no whole frame (a bad sector, a torn write): the
    // frames after them are still read; the user is told once.
    bool Damaged() const { return m_damaged; }

    // Reads the next frame; false at the end of the file or when its bytes cannot be read.
    bool Next(MediaFrame* frame);
    // Gives back the frame Next just read.
    void Unread() {
        if (m_next > 0) --m_next;
    }
    bool AtEnd() const { return m_next >= m_frames.size(); }
    // Moves to the last key frame at or before `timeMs` (the first key frame when none is).
    void SeekTo(uint32_t timeMs);

  protected:
    struct Entry {
        uint64_t offset;  // payload offset in the file
        uint32_t length;
        uint32_t time;
        bool video;
        bool key;
    };
    CMediaFileReader() = default;
    bool Finish();  // computes the duration; false when the file holds no video frame

    FILE* m_file = nullptr;
    uint64_t m_fileSize = 0;
    int m_width = 0;
    int m_height = 0;
    int m_audioCodec = 0;
    uint32_t m_duration = 0;
    bool m_damaged = false;
    std::vector<Entry> m_frames;
    size_t m_next = 0;
};

// Parsers, exposed for the tests.
std::unique_ptr<CMediaFileReader> OpenStreamContainer(FILE* file, uint64_t size);
std::unique_ptr<CMediaFileReader> OpenAviFile(FILE* file, uint64_t size);
