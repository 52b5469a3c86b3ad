/*
 * Talks to the recording server through Viewer: login, day listing, and a comparison of one
 * streamed file with the local one. CompareStream works out from the scan how many bytes the
 * stream must hold, reads exactly that many, then walks frames and chunks side by side and returns
 * at the first difference. The scan must therefore match what localPath holds.
 */
#include "tools/soak/harbeck_stream.h"

#include <sys/socket.h>

#include <cstring>

#include "server/lib/viewer/viewer.h"

bool HarbeckLogin(Viewer* session, uint16_t port, const std::string& user, const std::string& password,
                  std::string* why) {
    Reply r;
    if (!session->Connect(port)) {
        *why = "nothing listens on port " + std::to_string(port);
        return false;
    }
    // That connection only told a dead port from a login without an answer; Login is given the
    // port itself.
    session->Close();
    if (!session->Login(port, user, password, &r)) {
        *why = "no answer to the login on port " + std::to_string(port);
        return false;
    }
    if (r.value != 0) {
        *why = "login refused (" + std::to_string(r.value) + ")";
        return false;
    }
    return true;
}

bool HarbeckList(Viewer* session, const std::string& device, int year, int month, int day,
                 std::vector<ListedFile>* out) {
    Reply r;
    if (!session->Request(4, 0, 0, Viewer::QueryPayload(device, 0, year, month, day, 0, 86400), &r))
        return false;
    for (const RecordInfo& rec : Viewer::Records(r)) out->push_back({rec.path, rec.size});
    return true;
}

std::string CompareStream(uint16_t port, const std::string& storedPath, const std::string& localPath,
                          const AviScan& scan) {
    Viewer v;
    Reply r;
    if (!v.Open(port, storedPath, &r)) return "the stream does not open";
    if (r.value != 0) return "the server refuses the stream (" + std::to_string(r.value) + ")";
    // The stream stays open after its last frame (a viewer may seek back): read what the file holds.
    size_t expected = 16;
    // A video chunk of 1000 bytes and an audio chunk of 160 make 16 + 1016 + 180 = 1212.
    for (const AviChunkRef& c : scan.chunks) expected += 16 + c.size + (c.video ? 0 : 4);
    Bytes s(expected);
    if (!v.ReadExactly(s.data(), s.size(), 30000)) return "the stream ends before the file's last frame";
    if (std::memcmp(s.data(), "ZBVS", 4) != 0) return "no stream header";
    size_t at = 16, frame = 0;
    std::vector<uint8_t> chunk;
    for (; at + 16 <= s.size(); ++frame) {
        const uint32_t length = GetLe32(&s[at + 4]);
        // The length comes from the stream, so it is checked against the buffer before the frame's
        // data is compared.
        if (at + 16 + length > s.size()) return "frame " + std::to_string(frame) + " cut short";
        if (frame >= scan.chunks.size()) return "more frames streamed than the file holds";
        const AviChunkRef& c = scan.chunks[frame];
        const bool video = std::memcmp(&s[at], "ZBVF", 4) == 0;
        if (video != c.video) return "frame " + std::to_string(frame) + " of the wrong kind";
        if (!ReadChunk(localPath, c, &chunk)) return "the file cannot be read";
        const size_t skip = video ? 0 : 4;
        // The lengths are compared first: once equal, the chunk fits in the frame and std::equal
        // stays inside the buffer. The 4 bytes before audio data are skipped without a check.
        if (length != chunk.size() + skip ||
            !std::equal(chunk.begin(), chunk.end(), s.begin() + static_cast<long>(at + 16 + skip)))
            return "frame " + std::to_string(frame) + " differs from the file";
        at += 16 + length;
    }
    if (frame != scan.chunks.size())
        return std::to_string(frame) + " of " + std::to_string(scan.chunks.size()) + " frames streamed";
    // The server may keep the stream open or close it; it must send nothing more.
    uint8_t extra = 0;
    // recv gives 0 when the server has closed the stream, which is allowed; only a positive count
    // means extra data.
    if (!v.SilentFor(200) && recv(v.Fd(), &extra, 1, MSG_DONTWAIT) > 0) return "bytes after the last frame";
    return "";
}
