#pragma once
// The recording server as a viewer sees it: the files it lists for a channel's day, and each file's
// stream compared with the file's own chunks.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/soak/avi_scan.h"

class Viewer;

struct ListedFile {
    std::string path;  // stored form, "D:\MediaRecord\..."
    int32_t size = 0;
};

// Logs in; false with a reason when the server does not let the account in.
bool HarbeckLogin(Viewer* session, uint16_t port, const std::string& user, const std::string& password,
                  std::string* why);
// The files listed for device "127.0.0.1:<port>-C01" style names on one day (every kind, the whole day).
bool HarbeckList(Viewer* session, const std::string& device, int year, int month, int day,
                 std::vector<ListedFile>* out);
// Streams one file and compares every frame with the file's chunk of the same place: video frames carry
// the chunk's bytes, audio frames a 4-byte header and then the chunk's bytes. Empty when they match.
std::string CompareStream(uint16_t port, const std::string& storedPath, const std::string& localPath,
                          const AviScan& scan);
