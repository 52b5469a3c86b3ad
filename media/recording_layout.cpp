/*
 * Builds the stored path of a recording from host, port, channel, kind and time, and checks
 * whether a given path has that same shape. Building goes from host to channel folder to record
 * folder to full path, and an empty string from any step is passed on as the refusal. Checking
 * runs the other way: SplitStoredPath cuts the path at its backslashes and each part gets its own
 * test. The two halves share no format string, so a change to a builder needs the matching change
 * in its checker.
 */
#include "media/recording_layout.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdio>

bool IsSafeHost(const std::string& host) {
    // The ".." test covers the whole string, so "x..y" is refused as well.
    if (host.empty() || host.find("..") != std::string::npos) return false;
    // Unsigned, because a byte from 0x80 up could be negative as a plain char and would then count
    // as a control character.
    for (unsigned char c : host) {
        if (c < 0x20 || c == 0x7f) return false;
        switch (c) {
            case '/':
            case '\\':
            case ':':
            case '*':
            case '?':
            case '<':
            case '>':
            case '|':
            case '"':
                return false;
            default:
                break;
        }
    }
    return true;
}

std::string HostFolderName(const std::string& host) {
    if (IsSafeHost(host)) return host;
    std::string literal = host;
    // "[]" is too short to be stripped and fails the address check below.
    if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']')
        literal = literal.substr(1, literal.size() - 2);
    in6_addr address;
    // Only the verdict is used, not the parsed address, so the literal keeps its spelling:
    // "[2001:db8::7]" becomes "2001_db8__7". The check must precede the replacement, which leaves
    // no valid address.
    if (inet_pton(AF_INET6, literal.c_str(), &address) != 1) return {};
    for (char& c : literal)
        if (c == ':') c = '_';
    return literal;
}

std::string ChannelFolderName(const std::string& host, int port, int channelNumber) {
    const std::string folderHost = HostFolderName(host);
    // Without this a refused host would yield "-80-1", which callers testing for empty would
    // accept.
    if (folderHost.empty()) return {};
    return folderHost + "-" + std::to_string(port) + "-" + std::to_string(channelNumber);
}

namespace {

char KindLetter(int kind) {
    return kind == 2 ? 'A' : kind == 3 ? 'P' : 'N';
}

struct tm LocalTm(time_t when) {
    struct tm t {};
    localtime_r(&when, &t);
    return t;
}

bool Digits(const std::string& s, size_t pos, size_t count) {
    // Makes the loop's indexing valid; a string that is too short is simply not a match.
    if (pos + count > s.size()) return false;
    for (size_t i = pos; i < pos + count; ++i)
        if (!isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

}  // namespace

std::string DayFolderName(const struct tm& t) {
    char buf[32];
    // tm_year counts from 1900 and tm_mon from 0, so 112 and 2 print as 2012_03.
    std::snprintf(buf, sizeof buf, "%04d_%02d_%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

std::string BuildRecordFolder(int driveIndex, const std::string& host, int port, int channel, time_t when) {
    const std::string channelFolder = ChannelFolderName(host, port, channel + 1);
    // Indexes 0 to 23 map to 'C' to 'Z', the same range of letters IsRecordingPath accepts.
    if (channelFolder.empty() || driveIndex < 0 || driveIndex > 23) return {};
    const struct tm t = LocalTm(when);
    return std::string(1, static_cast<char>('C' + driveIndex)) + ":\\MediaRecord\\" + DayFolderName(t) +
           "\\" + channelFolder;
}

std::string BuildRecordFileName(int kind, time_t when, int format) {
    const struct tm t = LocalTm(when);
    char buf[64];
    // The result has 30 characters, the length IsRecordingName demands. Any format other than
    // kRecordFormatAvi gets "264".
    std::snprintf(buf, sizeof buf, "Record%ct_%02d_%02d_%02d_%02d_%02d_%02d.%s", KindLetter(kind),
                  t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  format == kRecordFormatAvi ? "avi" : "264");
    return buf;
}

std::string BuildRecordPath(int driveIndex, const std::string& host, int port, int channel, int kind,
                            time_t when, int format) {
    std::string folder = BuildRecordFolder(driveIndex, host, port, channel, when);
    if (folder.empty()) return {};
    return folder + "\\" + BuildRecordFileName(kind, when, format);
}

// Empty parts are kept, so a doubled backslash raises the count and IsRecordingPath refuses the
// path.
std::vector<std::string> SplitStoredPath(const std::string& s) {
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        size_t next = s.find('\\', pos);
        parts.push_back(s.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos) return parts;
        pos = next + 1;
    }
}

// Tests the shape only: "0000_00_00" passes although it is no date.
bool IsDayFolder(const std::string& s) {
    return s.size() == 10 && Digits(s, 0, 4) && s[4] == '_' && Digits(s, 5, 2) && s[7] == '_' &&
           Digits(s, 8, 2);
}

bool IsDeviceFolder(const std::string& s) {
    // Searches from the end because a host may hold hyphens itself: "cam-a.example-8000-16" splits
    // into "cam-a.example", 8000 and 16. Refusing b == 0 also keeps b - 1 from wrapping around.
    size_t b = s.rfind('-');
    if (b == std::string::npos || b == 0) return false;
    size_t a = s.rfind('-', b - 1);
    if (a == std::string::npos || a == 0) return false;
    std::string host = s.substr(0, a);
    if (host == "." || host == ".." || host.find_first_of("/:") != std::string::npos) return false;
    return b > a + 1 && Digits(s, a + 1, b - a - 1) && b + 1 < s.size() && Digits(s, b + 1, s.size() - b - 1);
}

bool IsRecordingName(const std::string& s) {
    // The length test comes first, so the fixed positions below exist. Any letter is accepted as
    // the kind, not just those KindLetter gives.
    if (s.size() != 30 || s.compare(0, 6, "Record") != 0 || !isalpha(static_cast<unsigned char>(s[6])) ||
        s[7] != 't')
        return false;
    // Six groups of '_' and two digits start at 8, 11 and so on up to 23, which leaves the
    // extension at 26.
    for (size_t i = 0; i < 6; ++i)
        if (s[8 + 3 * i] != '_' || !Digits(s, 9 + 3 * i, 2)) return false;
    std::string ext = s.substr(26);
    return ext == ".264" || ext == ".avi";
}

bool IsRecordingPath(const std::string& stored) {
    std::vector<std::string> parts = SplitStoredPath(stored);
    if (parts.size() != 5) return false;
    const std::string& drive = parts[0];
    // The drive letter must be upper case, as BuildRecordFolder writes it.
    if (drive.size() != 2 || drive[1] != ':' || drive[0] < 'C' || drive[0] > 'Z') return false;
    return parts[1] == "MediaRecord" && IsDayFolder(parts[2]) && IsDeviceFolder(parts[3]) &&
           IsRecordingName(parts[4]);
}
