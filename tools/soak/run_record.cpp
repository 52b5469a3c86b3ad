/*
 * Parses the text files of a soak run into vectors, one record per accepted line, in file order.
 * Lines that do not fit the expected form are skipped without a word, and a file that cannot be
 * opened gives an empty vector, so the caller has to notice what is absent.
 */
#include "tools/soak/run_record.h"

#include <cstdio>
#include <fstream>
#include <sstream>

std::vector<RunEvent> ReadEvents(const std::string& path) {
    std::vector<RunEvent> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        RunEvent e;
        if (s >> e.at >> e.kind >> e.port) {
            // Optional field: without it the extraction fails and seconds stays 0.
            s >> e.seconds;
            out.push_back(e);
        }
    }
    return out;
}

std::vector<CamsimLine> ReadCamsimLog(const std::string& path, double dayStart) {
    std::vector<CamsimLine> out;
    std::ifstream in(path);
    double lastSod = -1, dayOffset = 0;
    for (std::string line; std::getline(in, line);) {
        // "hh:mm:ss camera 0 (127.0.0.11:37777): what"
        int h = 0, mi = 0, se = 0, port = 0, used = 0;
        // The starred fields are not counted, so 4 means three time parts and the port; used stays
        // 0 unless the text matched through "): ".
        if (std::sscanf(line.c_str(), "%2d:%2d:%2d camera %*d (%*[0-9.]:%d): %n", &h, &mi, &se, &port,
                        &used) != 4 ||
            used == 0)
            continue;
        const double sod = h * 3600 + mi * 60 + se;
        // Only a fall of over twelve hours counts: 86398 then 3 adds a day, while a line a few
        // seconds out of order does not.
        if (lastSod >= 0 && sod + 43200 < lastSod) dayOffset += 86400;  // past midnight
        // Set before the kind is known, so lines skipped below still carry the clock past
        // midnight.
        lastSod = sod;
        CamsimLine l;
        l.at = dayStart + dayOffset + sod;
        l.port = port;
        const std::string what = line.substr(static_cast<size_t>(used));
        if (what.rfind("login from", 0) == 0 && what.find("accepted") != std::string::npos)
            l.kind = CamsimLine::kLogin;
        else if (what.find(" disconnected") != std::string::npos)
            l.kind = CamsimLine::kDisconnected;
        else if (what.rfind("main stream of channel", 0) == 0 && what.find(" started ") != std::string::npos)
            l.kind = CamsimLine::kMainStarted;
        else if (what.find(" alarm on channel ") != std::string::npos &&
                 what.find(" raised") != std::string::npos)
            l.kind = CamsimLine::kAlarm;
        else if (what.rfind("dropping ", 0) == 0)
            l.kind = CamsimLine::kDropping;
        else
            continue;
        out.push_back(l);
    }
    return out;
}

std::vector<ResourceSample> ReadSamples(const std::string& path) {
    std::vector<ResourceSample> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        ResourceSample r;
        // All seven fields must parse, so a line cut short is dropped whole.
        if (s >> r.at >> r.label >> r.program >> r.rssKb >> r.fds >> r.threads >> r.cpuTicks)
            out.push_back(r);
    }
    return out;
}
