#include "tools/soak/soak_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/db_connection.h"
#include "db/db_settings.h"
#include "platform/app_folder.h"
#include "platform/drive_table.h"
#include "server/lib/viewer/viewer.h"
#include "tools/soak/av_length.h"
#include "tools/soak/avi_scan.h"
#include "tools/soak/brim_state.h"
#include "tools/soak/fault_cause.h"
#include "tools/soak/file_length.h"
#include "tools/soak/frame_gaps.h"
#include "tools/soak/harbeck_stream.h"
#include "tools/soak/run_record.h"

namespace fs = std::filesystem;

namespace {

// camsim stamps its pictures with the time its frame clock took them; its encoder may fall up to a
// second behind that clock (and a picture's encoding more) before it drops pictures, so an end placed by
// the stamps against another file's last write is good to that much more.
constexpr double kCamsimLagSec = 1.5;
// After a dark start the client tries its channels again at a pace that backs off to about half a
// minute; one try, the scheduler's tick and a key frame later a camera records again.
constexpr double kDarkRecordBound = 45;

// The soak runs its programs with TZ=UTC, so local times in names and rows are UTC.
double EpochOf(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return static_cast<double>(timegm(&t));
}

std::string Fixed(double v, int decimals = 1) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// How a gap was measured, for its note.
std::string Measured(const FrameGap& g) {
    if (g.measure == GapMeasure::kWallClock) return ", by the wall clock";
    return ", " + std::to_string(g.frames) + " frame(s) missing by camsim's count" +
           (g.repeated > 0 ? ", " + std::to_string(g.repeated) + " repeated" : "");
}

// The creation time of a file (the moment its recording began), when the file system keeps one.
std::optional<double> BirthTime(const std::string& path) {
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) return {};
    return static_cast<double>(sx.stx_btime.tv_sec) + sx.stx_btime.tv_nsec / 1e9;
}

// FSIZE is the size in megabytes as a 32-bit float, written with six decimals: its bytes are good to the
// float's step at that size (4 bytes at 50 MB, 32 at 500 MB) and a byte or two of the decimals.
double SizeSlackBytes(uint64_t bytes) {
    const float mb = static_cast<float>(static_cast<double>(bytes) / 1048576.0);
    return (std::nextafter(mb, 1e9f) - mb) * 1048576.0 + 2;
}

struct RecFile {
    std::string stored, local, day, name;
    int port = 0;
    double nameStart = 0;  // the second in the name
    double start = 0, end = 0;
    double born = 0;       // when the file was made (the name's second without a birth time)
    bool killed = false;   // cut by a kill and finished by the start-up recovery
    bool brimCut = false;  // cut by the brim, left unfinished and finished once the drive took writes again
    bool endByStamps = false;  // its end is where camsim's clock puts its last frame
    bool follows = false;  // split from the file before it, not the start of a recording
    uint64_t size = 0;
    AviScan scan;
    int rows = 0;  // FILEINFO rows naming it
};

struct Row {
    std::string path, date;
    int stime = 0, etime = 0, type = 0;
    double fsize = 0;
};

struct LogRow {
    double at = 0;
    int port = 0;  // 0: no channel
    std::string content, about;
};

struct Channel {
    std::vector<RecFile*> files;
    int lost = 0, made = 0, logFailures = 0, logSuccesses = 0, unprovoked = 0, unprovokedRows = 0;
    int alarmsRaised = 0, alarmRows = 0;
};

class Report {
  public:
    explicit Report(const ReportOptions& o) : m_o(o) {}
    int Run();

  private:
    void Check(const std::string& name, bool pass, const std::string& detail) {
        m_lines.push_back(std::string("check ") + name + ": " + (pass ? "PASS" : "FAIL") + "  " + detail);
        if (!pass) m_failed = true;
    }
    bool LoadRun();
    void LoadFiles();
    bool LoadDatabase();
    // The caused event of this channel (or of every channel) that explains `effect` from `from` to `to`.
    const RunEvent* CauseAt(Effect effect, int port, double from, double to, double grace) const {
        return ::CauseAt(m_events, effect, port, from, to, grace);
    }
    double OutageAfter(int port, const RunEvent& e) const { return ::OutageAfter(m_camsim, port, e); }

    void Connections();
    void Files();
    void AvLengths();
    void Brim();
    void Rows();
    void Harbeck();
    void Resources();
    void Recycling();
    void Dark();

    ReportOptions m_o;
    std::vector<std::string> m_lines;
    bool m_failed = false;
    std::vector<RunEvent> m_events;
    std::vector<CamsimLine> m_camsim;
    std::vector<ResourceSample> m_samples;
    double m_start = 0, m_end = 0;
    std::vector<std::unique_ptr<RecFile>> m_files;
    std::vector<Row> m_rows;
    std::vector<LogRow> m_logs;
    std::map<int, Channel> m_channels;
    std::string m_driveD;
    BrimState m_brimHeld, m_brim;  // the drive as the driver found it while full and after
    double m_preRecord = 0;  // PREREC, in seconds
};

bool Report::LoadRun() {
    m_events = ReadEvents(m_o.runFolder + "/events.txt");
    for (const RunEvent& e : m_events) {
        if (e.kind == "start") m_start = e.at;
        if (e.kind == "end") m_end = e.at;
    }
    if (m_start == 0 || m_end == 0) return false;
    const double dayStart = std::floor(m_start / 86400) * 86400;
    for (const auto& entry : fs::directory_iterator(m_o.runFolder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("camsim", 0) == 0 && entry.path().extension() == ".log") {
            auto lines = ReadCamsimLog(entry.path().string(), dayStart);
            m_camsim.insert(m_camsim.end(), lines.begin(), lines.end());
        }
    }
    std::sort(m_camsim.begin(), m_camsim.end(),
              [](const CamsimLine& a, const CamsimLine& b) { return a.at < b.at; });
    m_samples = ReadSamples(m_o.runFolder + "/samples.txt");
    m_brimHeld = ReadBrimState(m_o.runFolder, BrimStage::kHeld);
    m_brim = ReadBrimState(m_o.runFolder, BrimStage::kAfter);
    return true;
}

void Report::LoadFiles() {
    g_DriveTable.Load(AppFile("Config.ini"), g_AppFolder);
    m_driveD = g_DriveTable.Folder('D');
    const fs::path media = fs::path(m_driveD) / "MediaRecord";
    std::error_code ec;
    // The files the brim cut: unfinished while the drive was full, and not written on after it.
    std::set<std::string> brimCut;
    for (const BrimFile& b : m_brimHeld.files)
        if (b.state == BrimFile::kUnfinished) brimCut.insert(fs::weakly_canonical(b.path, ec).string());
    for (const BrimFile& b : m_brim.files)
        if (b.state == BrimFile::kRecording) brimCut.erase(fs::weakly_canonical(b.path, ec).string());
    for (const auto& day : fs::directory_iterator(media, ec)) {
        if (day.path().filename() == m_o.oldDay) continue;
        for (const auto& dev : fs::directory_iterator(day.path(), ec)) {
            const std::string devName = dev.path().filename().string();
            int port = 0, channel = 0, used = 0;
            if (std::sscanf(devName.c_str(), "127.0.0.1-%d-%d%n", &port, &channel, &used) != 2 ||
                used != static_cast<int>(devName.size()))
                continue;
            for (const auto& file : fs::directory_iterator(dev.path(), ec)) {
                const std::string name = file.path().filename().string();
                int t[6] = {}, end = 0;
                char kind = 0;
                if (std::sscanf(name.c_str(), "Record%ct_%2d_%2d_%2d_%2d_%2d_%2d.avi%n", &kind, &t[0], &t[1],
                                &t[2], &t[3], &t[4], &t[5], &end) != 7 ||
                    end != static_cast<int>(name.size()))
                    continue;
                auto f = std::make_unique<RecFile>();
                f->local = file.path().string();
                f->day = day.path().filename().string();
                f->name = name;
                f->stored = "D:\\MediaRecord\\" + f->day + "\\" + devName + "\\" + name;
                f->port = port;
                f->nameStart = EpochOf(2000 + t[0], t[1], t[2], t[3], t[4], t[5]);
                f->size = fs::file_size(file.path(), ec);
                f->scan = ScanAvi(f->local);
                // A closed file was last written when its recording ended; its frames (the pre-record
                // ones included) reach back their duration from there.
                struct stat st {};
                const double mtime =
                    stat(f->local.c_str(), &st) == 0 ? st.st_mtim.tv_sec + st.st_mtim.tv_nsec / 1e9 : 0;
                const auto born = BirthTime(f->local);
                // A split is decided at the name's second and made at the next key frame, a few seconds on.
                f->born = born && *born >= f->nameStart - 0.5 && *born < f->nameStart + 5
                              ? *born
                              : f->nameStart + 0.5;
                f->end = mtime;
                f->brimCut = brimCut.count(fs::weakly_canonical(f->local, ec).string()) > 0;
                f->start = f->end - f->scan.durationSec;
                m_channels[f->port].files.push_back(f.get());
                m_files.push_back(std::move(f));
            }
        }
    }
    for (auto& [port, ch] : m_channels) {
        std::sort(ch.files.begin(), ch.files.end(),
                  [](const RecFile* a, const RecFile* b) { return a->born < b->born; });
    }
    // A file cut by a kill or by the brim: the recovery or the finisher wrote it last, so its end is not its
    // last write. Without the stamps to tell, its frames begin where a split cut the file before or at its
    // birth.
    std::ifstream killed(m_o.runFolder + "/killed.txt");
    double lastWrite = 0;
    for (std::string local; killed >> lastWrite && std::getline(killed >> std::ws, local);)
        for (auto& f : m_files)
            if (fs::equivalent(f->local, local, ec)) f->killed = true;
    // A file the brim cut ends where the camera's clock puts its last frame before the last frame of the
    // file after it, whose end is measured (the brim breaks no stream). So does a file closed while the
    // drive filled: its close's last writes waited for the filling drive, seconds after its last frame.
    const RunEvent* brim = nullptr;
    for (const RunEvent& e : m_events)
        if (e.kind == "brim") brim = &e;
    auto closedInBrim = [brim](const RecFile* f) {
        return brim && f->end >= brim->at - 1 && f->end <= brim->at + brim->seconds + 1;
    };
    std::set<const RecFile*> endByStamps;
    for (auto& [port, ch] : m_channels)
        for (size_t i = 0; i + 1 < ch.files.size(); ++i) {
            RecFile* f = ch.files[i];
            const RecFile* after = ch.files[i + 1];
            const FileStamps &a = f->scan.stamps, &b = after->scan.stamps;
            if (!(f->brimCut || closedInBrim(f)) || after->killed || after->brimCut || !a.OneStream() ||
                !b.OneStream() ||
                a.last->stream != b.first->stream || b.last->captureUs < a.last->captureUs)
                continue;
            f->end = after->end - static_cast<double>(b.last->captureUs - a.last->captureUs) / 1e6;
            f->start = f->end - f->scan.durationSec;
            endByStamps.insert(f);
            f->endByStamps = true;
        }
    for (auto& [port, ch] : m_channels)
        for (size_t i = 0; i < ch.files.size(); ++i) {
            RecFile* f = ch.files[i];
            RecFile* before = i > 0 ? ch.files[i - 1] : nullptr;
            // A split file is born as the file before it ends; a busy disk can stamp the old file's last
            // write a little after the new file's birth.
            f->follows = before && f->born > before->end - 5 && f->born < before->end + 1;
            if (!f->killed && (!f->brimCut || endByStamps.count(f))) {
                // An outage inside the file leaves a hole in its frames, so they do not reach back their
                // duration from its end: they begin at its birth, and the hole is counted inside it.
                const RunEvent* inside = CauseAt(Effect::kRecording, port, f->born, f->end, 0);
                if (inside && (inside->kind == "drop" || inside->kind == "stall") && inside->at > f->born)
                    f->start = f->born;
                continue;
            }
            // Its frames begin where a split cut the file before (a split loses nothing, see the gaps of
            // the other splits) or at its birth; what they do not reach up to the kill is lost.
            f->start = f->follows ? before->end : f->born;
            f->end = f->start + f->scan.durationSec;
        }
}

bool Report::LoadDatabase() {
    CDbConnection db;
    if (!db.Open(MakeConnectionString(AppFile("data.mdb")))) return false;
    CDbRecordset rs(&db);
    rs.Open("select * from FILEINFO order by ID");
    for (; !rs.IsEOF(); rs.MoveNext()) {
        Row r;
        r.path = rs.GetText("PATH");
        r.date = rs.GetText("DATE");
        r.stime = rs.GetInt("STIME");
        r.etime = rs.GetInt("ETIME");
        r.type = rs.GetInt("TYPE");
        rs.GetFieldValue("FSIZE", r.fsize);
        m_rows.push_back(r);
    }
    CDbRecordset settings(&db);
    settings.Open("select [PREREC] from SYSTERM order by rowid");
    if (!settings.IsEOF()) {
        // As the record writer takes it: 1 to 15 seconds, 1 for anything else.
        const int seconds = settings.GetInt("PREREC");
        m_preRecord = seconds >= 1 && seconds <= 15 ? seconds : 1;
    }
    CDbRecordset logs(&db);
    logs.Open("select * from LOGS order by ID");
    for (; !logs.IsEOF(); logs.MoveNext()) {
        LogRow l;
        const std::string date = logs.GetText("DATE"), source = logs.GetText("SOURCE");
        int t[6] = {};
        if (std::sscanf(date.c_str(), "%d-%d-%d %d:%d:%d", &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]) != 6)
            continue;
        l.at = EpochOf(t[0], t[1], t[2], t[3], t[4], t[5]);
        if (l.at < m_start - 1 || l.at > m_end + 1) continue;
        // SOURCE of a channel: "127.0.0.1:37777-C1 (Camera 0)".
        const size_t colon = source.find(':');
        int port = 0;
        if (colon != std::string::npos && std::sscanf(source.c_str() + colon, ":%d-C", &port) == 1)
            l.port = port;
        l.content = logs.GetText("CONTENT");
        l.about = logs.GetText("ABOUT");
        m_logs.push_back(l);
    }
    return true;
}

bool IsConnectFailure(const std::string& c) {
    return c == "Connect Failure!" || c == "Lost connect" || c == "连接失败！" || c == "连接断开";
}
bool IsConnectSuccess(const std::string& c) {
    return c == "Connect Success!" || c == "连接成功！";
}
// The client's row for a file a failed write cut.
bool IsCutFileRow(const std::string& c) {
    return c == "A write to the disk failed; the recording file ends after its last whole frame" ||
           c == "磁盘写入失败，录像文件在最后一个完整帧处结束";
}
bool IsAlarmRow(const std::string& c) {
    return c == "Start Motion Alarm" || c == "ALARM IN MESSAGE" || c == "移动侦测报警开始" || c == "输入报警";
}

void Report::Connections() {
    int unprovoked = 0, unprovokedRows = 0, raised = 0, alarmRows = 0, rowsInRun = 0;
    for (const CamsimLine& l : m_camsim) {
        if (l.at < m_start || l.at > m_end) continue;
        Channel& ch = m_channels[l.port];
        if (l.kind == CamsimLine::kDisconnected) {
            ++ch.lost;
            if (!CauseAt(Effect::kConnection, l.port, l.at, l.at, 30)) {
                m_lines.push_back("  unprovoked disconnection of " + std::to_string(l.port) + " at " +
                                  Fixed(std::fmod(l.at, 86400), 0) + " s of the day");
                ++ch.unprovoked, ++unprovoked;
            }
        }
        if (l.kind == CamsimLine::kLogin) ++ch.made;
        if (l.kind == CamsimLine::kAlarm) ++ch.alarmsRaised, ++raised;
    }
    for (const LogRow& l : m_logs) {
        ++rowsInRun;
        Channel* ch = l.port ? &m_channels[l.port] : nullptr;
        if (IsConnectFailure(l.content)) {
            if (ch) ++ch->logFailures;
            // The client retries through an outage: its rows come until the camera answers again. A row's
            // second is the client's clock of its last scheduler tick, up to two seconds behind.
            if (!CauseAt(Effect::kConnection, l.port, l.at, l.at + 2, 60)) {
                m_lines.push_back("  unprovoked row \"" + l.content + "\" of " + std::to_string(l.port) +
                                  " at " + Fixed(std::fmod(l.at, 86400), 0) + " s of the day");
                ++unprovokedRows;
                if (ch) ++ch->unprovokedRows;
            }
        }
        if (ch && IsConnectSuccess(l.content)) ++ch->logSuccesses;
        if (IsAlarmRow(l.content)) {
            ++alarmRows;
            if (ch) ++ch->alarmRows;
        }
    }
    const double hours = std::max(1.0 / 60, (m_end - m_start) / 3600);
    m_lines.push_back("log rows: " + std::to_string(rowsInRun) + " in the run, " +
                      Fixed(rowsInRun / hours, 0) + " per hour; alarms raised by camsim " +
                      std::to_string(raised) + ", alarm rows " + std::to_string(alarmRows));
    Check("reconnects", unprovoked == 0 && unprovokedRows == 0,
          std::to_string(unprovoked) + " connection(s) ended that nobody caused (camsim), " +
              std::to_string(unprovokedRows) + " failure row(s) in LOGS nobody caused");
}

void Report::Files() {
    int bad = 0, gaps = 0, explained = 0, lengthFaults = 0, fullLength = 0;
    double latestSplit = 0;
    // The largest unprovoked gap and hole by each measure, and how many were measured so.
    struct Worst {
        double gap = 0, hole = 0;
        int64_t gapFrames = 0, holeFrames = 0;
        int pairs = 0, files = 0;
        void Gap(const FrameGap& g) {
            ++pairs;
            if (g.seconds >= gap) gap = g.seconds, gapFrames = g.frames;
        }
        void Hole(const FrameGap& g) {
            ++files;
            if (g.seconds >= hole) hole = g.seconds, holeFrames = g.frames;
        }
    };
    std::map<GapMeasure, Worst> worst;
    std::vector<std::string> notes;
    for (const auto& f : m_files) {
        const AviScan& s = f->scan;
        const bool ok = s.riffOk && s.opened && s.readToEnd && s.decodeErrors == 0 && s.videoPackets > 0 &&
                        s.hasIndex && s.headerFrames == static_cast<uint32_t>(s.videoPackets);
        if (!ok) {
            ++bad;
            notes.push_back(f->name + " (" + std::to_string(f->port) +
                            "): " + (s.error.empty() ? "" : s.error + ", ") + std::to_string(s.videoPackets) +
                            " packets, " + std::to_string(s.headerFrames) + " in the header, " +
                            (s.hasIndex ? "" : "no index, ") + std::to_string(s.decodeErrors) +
                            " decode errors");
        }
    }
    for (const auto& f : m_files) {
        if (!f->killed) continue;
        for (const RunEvent& e : m_events)
            if (e.kind == "kill" && f->born < e.at && f->end <= e.at + 1)
                m_lines.push_back("killed file " + f->name + " (" + std::to_string(f->port) +
                                  "): " + Fixed(e.at - f->end, 2) + " s lost at its tail, " +
                                  Fixed(f->scan.durationSec, 1) + " s kept");
    }
    const double reclen = m_o.reclenMinutes * 60.0;
    auto times = [](const RecFile& f) {
        FileTimes t{f.scan.durationSec, f.nameStart, f.born, !f.follows};
        const AviScan& s = f.scan;
        const std::vector<uint64_t>& c = s.stamps.captures;
        if (s.stamps.OneStream() && c.size() >= 2 && c.back() > c.front()) {
            // The time its frames cover by camsim's clock: a camsim behind its frame rate sent fewer frames
            // than the header's whole rate makes last that long.
            t.durationSec = static_cast<double>(c.back() - c.front()) / 1e6 +
                            static_cast<double>(c.back() - c.front()) / 1e6 / static_cast<double>(c.size() - 1);
            size_t frame = 0;
            std::optional<uint64_t> lastKey;
            for (const AviChunkRef& chunk : s.chunks) {
                if (!chunk.video || frame >= c.size()) continue;
                if (chunk.key) {
                    if (lastKey) t.keySpacingSec = std::max(t.keySpacingSec, (c[frame] - *lastKey) / 1e6);
                    lastKey = c[frame];
                }
                ++frame;
            }
        }
        t.firstFrame = f.killed ? f.start : f.end - t.durationSec;
        return t;
    };
    for (auto& [port, ch] : m_channels) {
        // When the split schedule of the file before may have begun: its own name's second, or for a file
        // the writer opened to go on after a new frame rate or a cut, also the schedule of the file before
        // it, which the scheduler may or may not have started anew. Those its length agrees with remain.
        std::vector<double> schedules;
        for (size_t i = 0; i < ch.files.size(); ++i) {
            RecFile* a = ch.files[i];
            const bool last = i + 1 == ch.files.size();
            const RunEvent* cause = CauseAt(Effect::kRecording, port, a->start + 1, a->end + (last ? 0 : 3), 0);
            const RunEvent* began =
                i > 0 ? CauseAt(Effect::kRecording, port, ch.files[i - 1]->end - 2, a->start + 1, 0) : nullptr;
            std::vector<double> kept = {0};  // 0: its own
            if (began && (began->kind == "rate" || began->kind == "brim"))
                kept.insert(kept.end(), schedules.begin(), schedules.end());
            schedules.clear();
            if (a->killed) {
                schedules.push_back(a->nameStart);
            } else {
                // Cut by the split rule alone, it lasts RECLEN minutes; ended otherwise, no longer.
                const bool bySplit = !last && !cause;
                const FileTimes next = last ? FileTimes{} : times(*ch.files[i + 1]);
                std::string fault;
                for (double schedule : kept) {
                    FileTimes t = times(*a);
                    t.scheduleStart = schedule;
                    const std::string f = FileLengthFault(t, bySplit ? &next : nullptr, reclen, m_preRecord);
                    if (schedule == 0) fault = f;
                    if (!f.empty()) continue;
                    if (schedules.empty() && bySplit)
                        latestSplit = std::max(latestSplit, SplitLateSec(t, next, reclen));
                    schedules.push_back(schedule == 0 ? a->nameStart : schedule);
                }
                if (!schedules.empty()) fault.clear();
                if (schedules.empty()) schedules.push_back(a->nameStart);
                if (!fault.empty()) {
                    ++lengthFaults;
                    notes.push_back(a->name + " (" + std::to_string(port) + ") " + fault);
                } else if (bySplit) {
                    ++fullLength;
                }
            }
            // Frames missing inside a file. By camsim's stamps: frames it sent that the file lacks, in any
            // file. By the wall clock (a file without them): it was open longer than its frames last (a file
            // that begins a recording may hold pre-record frames from before its birth, never fewer); that
            // leaves out the last file of a channel, which closes a moment after its camera went away, and a
            // killed file, whose end is not measured.
            const FrameGap hole = HoleInside(a->scan.stamps, (a->end - a->born) - a->scan.durationSec);
            if (hole.measure == GapMeasure::kStamps || (!a->killed && !last)) {
                const RunEvent* inside = CauseAt(Effect::kRecording, port, a->born, a->end, 0);
                const double allowed = AllowedHoleSec(hole.measure, a->end - a->born);
                const std::string what = Fixed(hole.seconds, 2) + " s of frames missing inside " + a->name +
                                         " (" + std::to_string(port) + ")" + Measured(hole);
                if (hole.seconds > allowed &&
                    !(inside && hole.seconds <= CausedGapLimitSec(OutageAfter(port, *inside)))) {
                    ++gaps;
                    notes.push_back(what);
                } else if (hole.seconds > allowed) {
                    ++explained;
                    notes.push_back(what + " by " + inside->kind);
                } else if (hole.repeated > 0) {
                    notes.push_back(what);
                }
                if (!inside) worst[hole.measure].Hole(hole);
            }
            if (last) continue;
            RecFile* b = ch.files[i + 1];
            const double wallGap = b->start - a->end;
            const RunEvent* why = CauseAt(Effect::kRecording, port, a->end - 2, b->start + 1, 0);
            if (why) {
                // A caused outage is judged on the wall clock: frames the camera never sent while nobody
                // watched are missing too, and recording must resume soon after it.
                const double outage = OutageAfter(port, *why);
                // After a kill the lost tail is reported on its own; the outage runs from the kill.
                const double measured =
                    why->kind == "kill" || why->kind == "restart" ? b->start - why->at : wallGap;
                ++explained;
                const FrameGap counted = GapBetween(a->scan.stamps, b->scan.stamps, wallGap);
                notes.push_back("gap " + Fixed(wallGap, 2) + " s after " + a->name + " (" +
                                std::to_string(port) + ") by " + why->kind + ", outage " + Fixed(outage, 1) +
                                " s" + (counted.measure == GapMeasure::kStamps ? Measured(counted) : ""));
                if (measured > CausedGapLimitSec(outage)) ++gaps;
            } else {
                // Nobody caused it: frames the camera sent that the files lack, however late they came.
                const FrameGap gap = GapBetween(a->scan.stamps, b->scan.stamps, wallGap);
                worst[gap.measure].Gap(gap);
                const std::string what = "gap " + Fixed(gap.seconds, 2) + " s after " + a->name + " (" +
                                         std::to_string(port) + ")" + Measured(gap);
                if (gap.seconds > kUnprovokedGapSec) {
                    ++gaps;
                    notes.push_back(what);
                } else if (gap.repeated > 0) {
                    notes.push_back(what);
                }
            }
        }
    }
    for (const std::string& n : notes) m_lines.push_back("  " + n);
    Check("decode", bad == 0 && !m_files.empty(),
          std::to_string(m_files.size() - bad) + " of " + std::to_string(m_files.size()) +
              " files decode to their end with their header and index complete");
    const Worst& stamped = worst[GapMeasure::kStamps];
    const Worst& wall = worst[GapMeasure::kWallClock];
    const std::string byWall =
        wall.pairs + wall.files == 0
            ? "none by the wall clock"
            : "by the wall clock where there are no stamps to compare (" + std::to_string(wall.pairs) +
                  " file pair(s), " + std::to_string(wall.files) + " file(s)): largest " +
                  Fixed(wall.gap, 2) + " s between files, " + Fixed(wall.hole, 2) + " s inside one";
    Check("gaps", gaps == 0,
          std::to_string(gaps) + " gap(s) too long; largest unprovoked gap " + Fixed(stamped.gap, 2) +
              " s between files (" + std::to_string(stamped.gapFrames) + " frame(s) missing), " +
              Fixed(stamped.hole, 2) + " s inside one (" + std::to_string(stamped.holeFrames) +
              " frame(s)), by camsim's frame stamps (" + std::to_string(stamped.pairs) + " file pair(s), " +
              std::to_string(stamped.files) + " file(s)); " + byWall + "; " + std::to_string(explained) +
              " gap(s) by a caused outage");
    Check("file length", lengthFaults == 0,
          std::to_string(fullLength) + " file(s) cut by the split last RECLEN (" + Fixed(reclen, 0) +
              " s; with their pre-record of up to " + Fixed(m_preRecord, 0) +
              " s, and split as late as the scheduler decided, at most " + Fixed(latestSplit, 0) + " s), " +
              std::to_string(lengthFaults) + " file(s) cut short, split later than " +
              Fixed(LateSplitLimitSec(), 0) + " s past RECLEN or never split");
}

// Each AVI file holds the pictures and sound camsim sent over the time it covers (by camsim's capture
// times; without them its pictures and sound last alike by its header), its header states the rate they
// came at, and they came at one pace: a file made at one rate that went on at another misses one or the
// other, and so does one that lost sound, while a camsim too busy to send every picture fails none.
void Report::AvLengths() {
    int judged = 0, byStamps = 0, faults = 0;
    double largest = 0, largestDeviation = 0;
    std::string largestAt, deviationAt;
    for (const auto& f : m_files) {
        const AviScan& s = f->scan;
        if (!s.riffOk) continue;  // the decode check says why
        AvFacts facts;
        for (const AviChunkRef& c : s.chunks) facts.videoFrames += c.video;
        facts.headerRate = s.videoScale > 0 ? static_cast<double>(s.videoRate) / s.videoScale : 0;
        facts.audioBytes = s.audioBytes;
        facts.audioByteRate = s.audioByteRate;
        if (s.stamps.OneStream()) facts.captureUs = s.stamps.captures;
        facts.cut = f->killed || f->brimCut;
        const AvLength r = JudgeAvLength(facts);
        ++judged;
        byStamps += r.sentSec > 0;
        const std::string name = f->name + " (" + std::to_string(f->port) + ")";
        if (r.difference >= largest) largest = r.difference, largestAt = name;
        if (r.rateDeviation >= largestDeviation) largestDeviation = r.rateDeviation, deviationAt = name;
        if (!r.fault.empty()) {
            ++faults;
            m_lines.push_back("  a/v length of " + name + ": " + r.fault);
        }
    }
    Check("a/v length", faults == 0 && judged > 0,
          std::to_string(judged - faults) + " of " + std::to_string(judged) + " files hold what camsim sent: in the " +
              std::to_string(byStamps) + " with its capture times, sound and pictures by their header as long " +
              "as it sent them over, within " + Fixed(kAvLengthToleranceSec, 0) + " s (the pictures also by " +
              "a header rate rounded to whole frames), the header within " + Fixed(kFrameRateTolerance * 100, 0) +
              "% of the rate they came at and every " + Fixed(kRateStretchSec, 0) +
              " s at the file's pace; in the others pictures and sound alike (largest miss " + Fixed(largest, 2) +
              " s, " + largestAt + "; largest rate miss " + Fixed(largestDeviation * 100, 1) + "%, " + deviationAt +
              ")");
}

// After the drive was full for a moment: every file it cut (left unfinished while it was full) is finished
// soon after the space came back, while everything runs, and no journal is left.
void Report::Brim() {
    const RunEvent* brim = nullptr;
    for (const RunEvent& e : m_events)
        if (e.kind == "brim") brim = &e;
    if (!brim) return;
    const double freed = brim->at + brim->seconds;
    if (!m_brimHeld.measured || !m_brim.measured || m_brimHeld.files.size() != m_brim.files.size()) {
        Check("brim", false, "the drive was not measured while full and after the brim");
        return;
    }
    const std::string after = Fixed(m_brim.at - freed, 0) + " s after the space came back";
    int cut = 0, whole = 0, unfinished = 0, going = 0, gone = 0, closed = 0;
    std::set<std::string> names;  // of the files written when it filled
    for (size_t i = 0; i < m_brim.files.size(); ++i) {
        const BrimFile& held = m_brimHeld.files[i];
        const BrimFile& b = m_brim.files[i];
        names.insert(fs::path(b.path).filename().string());
        if (held.state == BrimFile::kWhole) {
            ++closed;  // closed whole while it was full, or just before
            continue;
        }
        ++cut;
        switch (b.state) {
            case BrimFile::kWhole: ++whole; break;
            case BrimFile::kUnfinished:
                ++unfinished;
                m_lines.push_back("  brim: " + b.path + " unfinished " + after);
                break;
            case BrimFile::kRecording: ++going; break;
            case BrimFile::kGone:
                ++gone;
                m_lines.push_back("  brim: " + b.path + " (" + std::to_string(held.heldSize) +
                                  " bytes when the drive was full) is gone " + after);
                break;
        }
    }
    for (const std::string& j : m_brim.journals) m_lines.push_back("  brim: journal left " + after + ": " + j);
    // The client says each file a failed write cut in the log, naming it.
    int rows = 0, named = 0;
    for (const LogRow& l : m_logs) {
        if (!IsCutFileRow(l.content) || l.at < brim->at - 1) continue;
        ++rows;
        const size_t slash = l.about.rfind('\\');
        named += names.count(slash == std::string::npos ? l.about : l.about.substr(slash + 1)) > 0;
    }
    Check("brim", !m_brim.files.empty() && unfinished == 0 && m_brim.journals.empty(),
          std::to_string(m_brim.files.size()) + " file(s) written when D: filled (full " +
              Fixed(brim->seconds, 1) + " s): " + std::to_string(cut) + " cut and left unfinished, " +
              std::to_string(whole) + " of them whole, " + std::to_string(unfinished) + " unfinished, " +
              std::to_string(gone) + " gone and " + std::to_string(going) + " written on " + after + "; " +
              std::to_string(closed) + " closed whole while it was full; " +
              std::to_string(m_brim.journals.size()) + " journal(s) left; " + std::to_string(rows) +
              " log row(s) for cut files, " + std::to_string(named) + " naming a file written then");
}

void Report::Rows() {
    std::map<std::string, RecFile*> byPath;
    for (const auto& f : m_files) byPath[f->stored] = f.get();
    int matched = 0, stray = 0, off = 0;
    std::vector<std::string> notes;
    for (const Row& r : m_rows) {
        if (!m_o.oldDay.empty() && r.date == m_o.oldDay) continue;
        auto it = byPath.find(r.path);
        if (it == byPath.end()) {
            ++stray;
            notes.push_back("row without its file: " + r.path);
            continue;
        }
        RecFile* f = it->second;
        ++f->rows;
        const double dayStart = std::floor(f->start / 86400) * 86400;
        const double stime = dayStart + r.stime, etime = dayStart + r.etime;
        const double fsizeBytes = r.fsize * 1048576.0;
        // STIME and ETIME are whole seconds: each within a second of the real span's ends. A row starts
        // when its first frame came, pre-record frames included, and spans the file's frames: it ends
        // where the file was last written, or, where the file was written on after its frames (a stream
        // that stalled until the client gave it up), its frames' length after its start.
        const double span = r.etime - r.stime;
        const bool spansFrames = std::fabs(span + 0.5 - f->scan.durationSec) <= 1.5;
        const bool endsWithFile =
            std::fabs(etime + 0.5 - f->end) <= 1.5 + (f->endByStamps ? kCamsimLagSec : 0);
        // Its first frame is where the file's frames reach back to from its end, or, for a file whose
        // first frame is the key frame it was made at, its birth.
        const bool fromFirstFrame = std::fabs(stime + 0.5 - f->start) <= 1.5;
        const bool fromBirth = std::fabs(stime + 0.5 - f->born) <= 1.5;
        // A killed file's end is inferred from its frames, not measured: its ETIME is reported, not held
        // to a second. The start-up recovery knows a killed file's start only from its name.
        const bool times = f->killed ? fromFirstFrame || fromBirth || std::fabs(stime - f->nameStart) <= 1
                                     : (fromFirstFrame && (endsWithFile || spansFrames)) ||
                                           (fromBirth && endsWithFile);
        if (f->killed)
            m_lines.push_back("killed file " + f->name + " (" + std::to_string(f->port) + "): ETIME " +
                              std::to_string(r.etime) + ", its frames end near " +
                              Fixed(f->end - dayStart, 1));
        const bool size = std::fabs(fsizeBytes - static_cast<double>(f->size)) <= SizeSlackBytes(f->size);
        if (times && size) {
            ++matched;
        } else {
            ++off;
            notes.push_back(f->name + " (" + std::to_string(f->port) + "): row " + std::to_string(r.stime) +
                            ".." + std::to_string(r.etime) + " " + Fixed(r.fsize, 6) + " MB, file " +
                            Fixed(f->start - dayStart, 1) + ".." + Fixed(f->end - dayStart, 1) + " " +
                            Fixed(f->size / 1048576.0, 6) + " MB");
        }
    }
    int unlisted = 0, doubled = 0;
    for (const auto& f : m_files) {
        if (f->rows == 0) ++unlisted, notes.push_back("file without a row: " + f->stored);
        if (f->rows > 1)
            ++doubled, notes.push_back("file with " + std::to_string(f->rows) + " rows: " + f->stored);
    }
    for (const std::string& n : notes) m_lines.push_back("  " + n);
    Check("rows", stray == 0 && off == 0 && unlisted == 0 && doubled == 0,
          std::to_string(matched) + " FILEINFO rows match their files; " + std::to_string(stray) +
              " without a file, " + std::to_string(unlisted) + " files without a row, " +
              std::to_string(doubled) + " listed twice, " + std::to_string(off) + " with times or size off");
}

void Report::Harbeck() {
    Viewer session;
    std::string why;
    if (!HarbeckLogin(&session, static_cast<uint16_t>(m_o.harbeckPort), m_o.user, m_o.password, &why)) {
        Check("harbeck list", false, why);
        Check("harbeck stream", false, why);
        return;
    }
    std::set<std::pair<int, std::string>> days;
    for (const auto& f : m_files) days.insert({f->port, f->day});
    std::map<std::string, int32_t> listed;
    bool answered = true;
    for (const auto& [port, day] : days) {
        std::vector<ListedFile> out;
        const std::string device = "127.0.0.1:" + std::to_string(port) + "-C01";
        answered = HarbeckList(&session, device, std::stoi(day.substr(0, 4)), std::stoi(day.substr(5, 2)),
                               std::stoi(day.substr(8, 2)), &out) &&
                   answered;
        for (const ListedFile& l : out) listed[l.path] = l.size;
    }
    int listedOk = 0, missing = 0, sizeOff = 0, streamed = 0, differ = 0;
    std::vector<std::string> notes;
    for (const auto& f : m_files) {
        auto it = listed.find(f->stored);
        if (it == listed.end()) {
            ++missing;
            notes.push_back("not listed: " + f->stored);
            continue;
        }
        // The listed size comes from FSIZE.
        if (std::llabs(static_cast<long long>(static_cast<uint32_t>(it->second)) -
                       static_cast<long long>(f->size & 0xFFFFFFFFu)) > SizeSlackBytes(f->size)) {
            ++sizeOff;
            notes.push_back("listed with " + std::to_string(it->second) + " bytes: " + f->stored);
        } else {
            ++listedOk;
        }
        listed.erase(it);
        // Streams are for logged-in viewers; the server ends a session that stays idle, so each file
        // gets a fresh one.
        Viewer viewer;
        std::string diff;
        if (!HarbeckLogin(&viewer, static_cast<uint16_t>(m_o.harbeckPort), m_o.user, m_o.password, &diff))
            diff = "login: " + diff;
        else
            diff = CompareStream(static_cast<uint16_t>(m_o.harbeckPort), f->stored, f->local, f->scan);
        if (diff.empty()) {
            ++streamed;
        } else {
            ++differ;
            notes.push_back("stream of " + f->name + " (" + std::to_string(f->port) + "): " + diff);
        }
    }
    for (const auto& [path, size] : listed) notes.push_back("listed without a file: " + path);
    for (const std::string& n : notes) m_lines.push_back("  " + n);
    Check("harbeck list", answered && missing == 0 && sizeOff == 0 && listed.empty(),
          std::to_string(listedOk) + " files listed with their size; " + std::to_string(missing) +
              " missing, " + std::to_string(sizeOff) + " with another size, " +
              std::to_string(listed.size()) + " extra");
    Check("harbeck stream", differ == 0 && streamed > 0,
          std::to_string(streamed) + " files streamed frame for frame as their chunks, " +
              std::to_string(differ) + " differ");
}

void Report::Resources() {
    const long hz = sysconf(_SC_CLK_TCK);
    std::map<std::string, std::pair<const ResourceSample*, const ResourceSample*>> byProgram;
    std::map<std::string, std::vector<const ResourceSample*>> series;  // from the warm-up sample on
    for (const ResourceSample& s : m_samples) {
        auto& [warm, end] = byProgram[s.program];
        if (s.label == "warm") warm = &s, end = nullptr, series[s.program].clear();  // a restart warms anew
        if (s.label == "end") end = &s;
        if (warm) series[s.program].push_back(&s);
    }
    const int channels = std::max<int>(1, static_cast<int>(m_channels.size()));
    bool flat = true;
    double longest = 0;
    for (const auto& [program, pair] : byProgram) {
        const auto [warm, end] = pair;
        if (!warm || !end) continue;
        bool restarted = false;
        for (const RunEvent& e : m_events)
            restarted = restarted || (e.kind == "restart" && e.at > warm->at && e.at < end->at);
        if (restarted && program == "Vistrel") {
            m_lines.push_back(program + ": restarted after its warm-up sample, the run ended before another");
            continue;
        }
        const double seconds = std::max(1.0, end->at - warm->at);
        longest = std::max(longest, seconds);
        const double cpu = (end->cpuTicks - warm->cpuTicks) / static_cast<double>(hz) / seconds * 100;
        m_lines.push_back(program + ": resident " + std::to_string(warm->rssKb / 1024) + " -> " +
                          std::to_string(end->rssKb / 1024) + " MB, descriptors " +
                          std::to_string(warm->fds) + " -> " + std::to_string(end->fds) + ", threads " +
                          std::to_string(warm->threads) + " -> " + std::to_string(end->threads) + ", CPU " +
                          Fixed(cpu, 1) + "% (" + Fixed(cpu / channels, 2) + "% per channel) over " +
                          Fixed(seconds, 0) + " s");
        // Descriptors and threads come and go with connections; a leak grows past any such swing.
        if (end->fds > warm->fds + 8 + warm->fds / 4 ||
            end->threads > warm->threads + 8 + warm->threads / 4 ||
            end->rssKb > warm->rssKb + 64 * 1024 + warm->rssKb / 4)
            flat = false;
        // Caches and allocator arenas fill during the first minutes; a leak keeps growing after that. Over
        // a long run the second half must hold still (a few MB and a twentieth).
        const auto& seq = series[program];
        if (seq.size() < 3) continue;
        std::string line = program + ": resident MB over the run:";
        for (const ResourceSample* s : seq) line += " " + std::to_string(s->rssKb / 1024);
        m_lines.push_back(line);
        if (seconds < 1200) continue;
        const ResourceSample* mid = seq.front();
        for (const ResourceSample* s : seq)
            if (s->at <= warm->at + seconds / 2) mid = s;
        m_lines.push_back(program + ": second half " + std::to_string(mid->rssKb / 1024) + " -> " +
                          std::to_string(end->rssKb / 1024) + " MB, descriptors " + std::to_string(mid->fds) +
                          " -> " + std::to_string(end->fds) + ", threads " + std::to_string(mid->threads) +
                          " -> " + std::to_string(end->threads));
        if (end->rssKb > mid->rssKb + 16 * 1024 + mid->rssKb / 20) flat = false;
    }
    if (longest < 300) {
        m_lines.push_back("resources: reported only, under 5 minutes between the warm-up and the end");
        return;
    }
    Check("resources", flat && !byProgram.empty(),
          "resident memory, descriptors and threads from warm-up to the end (within a quarter and a margin; "
          "over 20 minutes or more, memory in the second half within a twentieth and 16 MB)");
}

void Report::Recycling() {
    if (m_o.oldDay.empty()) return;
    bool filled = false;
    for (const RunEvent& e : m_events) filled = filled || e.kind == "full";
    if (!filled) return;
    std::error_code ec;
    const bool folderGone = !fs::exists(fs::path(m_driveD) / "MediaRecord" / m_o.oldDay, ec);
    int rows = 0;
    for (const Row& r : m_rows) rows += r.date == m_o.oldDay;
    Check("recycling", folderGone && rows == 0,
          std::string("the full drive's oldest day ") + m_o.oldDay +
              (folderGone ? " was removed" : " is still there") + ", " + std::to_string(rows) +
              " of its rows left");
}

// Every camera that recorded before the dark records again soon after it answers, though the client
// started while none did.
void Report::Dark() {
    for (const RunEvent& e : m_events) {
        if (e.kind != "dark") continue;
        const double answered = e.at + e.seconds;
        int channels = 0, again = 0;
        double slowest = 0;
        std::string missing;
        for (const auto& [port, ch] : m_channels) {
            const RecFile* after = nullptr;
            bool before = false;
            for (const RecFile* f : ch.files) {
                before = before || f->born < e.at;
                if (f->born > e.at + 1 && (!after || f->born < after->born)) after = f;
            }
            if (!before) continue;
            ++channels;
            const double took = after ? std::max(0.0, after->born - answered) : 1e9;
            if (took <= kDarkRecordBound) {
                ++again;
                slowest = std::max(slowest, took);
            } else {
                missing += " " + std::to_string(port) +
                           (after ? " (after " + Fixed(took, 0) + " s)" : std::string(" (never)"));
            }
        }
        const double watched = m_end - answered;
        Check("dark start", channels > 0 && again == channels && watched >= kDarkRecordBound,
              std::to_string(again) + " of " + std::to_string(channels) + " cameras recording again within " +
                  Fixed(kDarkRecordBound, 0) + " s of answering after " + Fixed(e.seconds, 0) +
                  " s dark across a client restart (slowest " + Fixed(slowest, 1) + " s, run went on " +
                  Fixed(watched, 0) + " s)" + (missing.empty() ? "" : "; not:" + missing));
    }
}

int Report::Run() {
    if (!LoadRun()) {
        std::printf("soak-check: %s/events.txt has no start or end\n", m_o.runFolder.c_str());
        return 2;
    }
    LoadFiles();
    if (!LoadDatabase()) {
        std::printf("soak-check: the database does not open\n");
        return 2;
    }
    Connections();
    Files();
    AvLengths();
    Brim();
    Rows();
    Harbeck();
    Resources();
    Recycling();
    Dark();
    std::printf(
        "per channel (camera port): files, connections lost/made (camsim), failure/success rows (LOGS), "
        "unprovoked, alarms raised/rows\n");
    for (const auto& [port, ch] : m_channels) {
        double seconds = 0;
        for (const RecFile* f : ch.files) seconds += f->scan.durationSec;
        std::printf(
            "  %d: %zu files (%.0f s recorded), lost %d / made %d, rows %d / %d, unprovoked %d / %d, "
            "alarms %d / %d\n",
            port, ch.files.size(), seconds, ch.lost, ch.made, ch.logFailures, ch.logSuccesses, ch.unprovoked,
            ch.unprovokedRows, ch.alarmsRaised, ch.alarmRows);
    }
    std::printf("run: %.0f s, %zu channels, %zu files, %zu FILEINFO rows\n", m_end - m_start,
                m_channels.size(), m_files.size(), m_rows.size());
    for (const std::string& l : m_lines)
        if (l.rfind("check ", 0) != 0) std::printf("%s\n", l.c_str());
    for (const std::string& l : m_lines)
        if (l.rfind("check ", 0) == 0) std::printf("%s\n", l.c_str());
    std::printf("soak: %s\n", m_failed ? "FAILED" : "passed");
    return m_failed ? 1 : 0;
}

}  // namespace

int RunReport(const ReportOptions& options) {
    return Report(options).Run();
}
