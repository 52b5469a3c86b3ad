#include "client/store/purge_clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/background_work.h"
#include "platform/file_util.h"

namespace {

int64_t SecondsSinceBoot() {
    struct timespec ts {};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}

std::string SystemBootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// What a run keeps for the next one.
struct Kept {
    std::string boot;
    int64_t at = 0;     // the counter then
    int64_t known = 0;  // the time that counted then
    int64_t seen = 0;   // the clock then
    bool stepped = false;
    int64_t stepBy = 0, stepAge = 0;
};

bool ReadKept(const std::string& path, Kept* kept) {
    // The file is a few short lines; more than that is not read.
    std::ifstream file(path, std::ios::binary);
    std::string text(512, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    std::istringstream in(text);
    std::string line;
    bool boot = false, at = false, known = false, seen = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "boot")
            boot = static_cast<bool>(fields >> kept->boot);
        else if (key == "at")
            at = static_cast<bool>(fields >> kept->at);
        else if (key == "known")
            known = static_cast<bool>(fields >> kept->known);
        else if (key == "seen")
            seen = static_cast<bool>(fields >> kept->seen);
        else if (key == "step")
            kept->stepped = static_cast<bool>(fields >> kept->stepBy >> kept->stepAge);
    }
    // A damaged file is none: times between 1970 and the year 36812, a step's age not negative.
    constexpr int64_t kLatest = int64_t{1} << 40;
    const auto time = [](int64_t t) { return t > 0 && t < kLatest; };
    return boot && at && known && seen && time(kept->known) && time(kept->seen) &&
           std::llabs(kept->at) < kLatest && std::llabs(kept->stepBy) < kLatest && kept->stepAge >= 0 &&
           kept->stepAge < kLatest;
}

}  // namespace

CPurgeClock::CPurgeClock(std::function<int64_t()> elapsed)
    : m_elapsed(elapsed ? std::move(elapsed) : SecondsSinceBoot), m_boot(SystemBootId()) {}

CPurgeClock::~CPurgeClock() {
    std::lock_guard lock(m_lock);
    if (m_path.empty() || !m_seen || !m_looked) return;
    // The file lies in the program folder, beside the database, never on a recording drive: the end waits
    // a moment for a write still on its way, so that the last state is not overtaken by an older one.
    for (int i = 0; i < 100 && m_writing->load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (m_writing->exchange(true)) return;
    // As of the last look: the counter's source may be gone by now.
    ReplaceFileContents(m_path, StateText(m_lookAt));
    m_writing->store(false);
}

void CPurgeClock::SetElapsedSource(std::function<int64_t()> elapsed, std::string boot) {
    std::lock_guard lock(m_lock);
    m_elapsed = elapsed ? std::move(elapsed) : SecondsSinceBoot;
    m_boot = boot.empty() ? SystemBootId() : std::move(boot);
    m_seen = m_stepped = m_rebooted = m_looked = false;
    m_steps = 0;
}

void CPurgeClock::Resume(const std::string& path, time_t newest) {
    std::lock_guard lock(m_lock);
    m_path = path;
    m_dirty = true;
    const int64_t at = m_elapsed();
    Kept kept;
    if (ReadKept(path, &kept)) {
        // In the same boot the counter still runs from where it was; after a reboot nothing is known of
        // the time the PC was off.
        const bool sameBoot = kept.boot == m_boot && at >= kept.at;
        const int64_t from = sameBoot ? kept.at : at;
        m_seen = m_looked = true;
        m_wall = static_cast<time_t>(kept.known);
        m_lookWall = static_cast<time_t>(kept.seen);
        m_at = m_lookAt = from;
        m_stepped = kept.stepped;
        m_stepBy = kept.stepBy;
        m_stepAt = from - kept.stepAge;
        m_rebooted = !sameBoot;
    } else if (newest > 0) {
        m_seen = m_looked = m_rebooted = true;
        m_wall = m_lookWall = newest;
        m_at = m_lookAt = at;
        m_stepped = false;
    }
}

time_t CPurgeClock::Observe(time_t wall) {
    std::lock_guard lock(m_lock);
    const int64_t at = m_elapsed();
    if (m_looked && std::llabs((wall - m_lookWall) - (at - m_lookAt)) > kSlack) ++m_steps;
    m_looked = true;
    m_lookWall = wall;
    m_lookAt = at;

    const time_t expected = m_seen ? static_cast<time_t>(m_wall + (at - m_at)) : wall;
    const int64_t off = static_cast<int64_t>(wall) - static_cast<int64_t>(expected);
    const bool rebooted = std::exchange(m_rebooted, false);
    time_t counts = wall;
    bool held = false;
    if (std::llabs(off) > kSlack) {
        // The same step seen again keeps its age; another one starts anew. After a reboot the time the PC
        // was off adds to a step ahead still waiting, which then goes on waiting.
        const bool same = m_stepped && (std::llabs(off - m_stepBy) <= kSlack ||
                                        (rebooted && m_stepBy > kSlack && off > m_stepBy));
        if (!same) {
            m_stepped = true;
            m_stepAt = at;
            m_dirty = true;
        }
        if (!same || rebooted) m_stepBy = off;
        held = at - m_stepAt < kStood;
        if (held) counts = std::min(wall, expected);
    }
    if (!held) {
        if (m_stepped) m_dirty = true;
        m_seen = true;
        m_stepped = false;
        m_wall = wall;
        m_at = at;
    }
    Keep(at);
    return counts;
}

std::string CPurgeClock::StateText(int64_t at) const {
    std::string text = "boot " + (m_boot.empty() ? std::string("-") : m_boot) + "\nat " + std::to_string(at) +
                       "\nknown " + std::to_string(m_wall + (at - m_at)) + "\nseen " +
                       std::to_string(m_lookWall + (at - m_lookAt)) + "\n";
    if (m_stepped) text += "step " + std::to_string(m_stepBy) + " " + std::to_string(at - m_stepAt) + "\n";
    return text;
}

// With m_lock held, after a look.
void CPurgeClock::Keep(int64_t at) {
    if (m_path.empty() || !m_seen) return;
    if (!m_dirty && at - m_keptAt < kKeepEvery) return;
    // One write at a time; a look while one is on its way writes again later.
    if (m_writing->exchange(true)) return;
    m_dirty = false;
    m_keptAt = at;
    StartBackgroundThread([path = m_path, text = StateText(at), writing = m_writing] {
        ReplaceFileContents(path, text);
        writing->store(false);
    });
}
