/*
 * Runs one simulated device per camera of the world and steers them from text commands, direct
 * calls and an alarm timer. Start fills m_devices in camera order, so a camera number indexes both
 * the world's camera list and this vector, and Device checks that number against the vector.
 * Command parses the words of a line and leads to the same methods that tests and the schedule
 * use. It edits camera records and configuration under the world lock, while the schedule thread
 * has a lock of its own for the stop flag. Stop must end that thread before the devices go.
 */
#include "tools/camsim/device_module.h"

#include <cstdlib>
#include <cstring>

#include "sdk/devproto/wire.h"
#include "tools/camsim/config_fields.h"
#include "tools/camsim/sim_device.h"
#include "tools/camsim/sim_log.h"

namespace {

// Command tests its verbs against its own list, so a new verb needs a line here, an entry in that
// list and a branch.
constexpr char kHelp[] =
    "alarm <camera> motion|input [channel] [on|off]   raise (or end) an alarm\n"
    "drop <camera>                                    close every connection of a camera\n"
    "set <camera> password|user|model|name <text>     change the account or a text\n"
    "set <camera> channels <n>                        change the channel count\n"
    "set <camera> <block>.<field> [main|sub|1..4] <v> change a configuration field, checked as a\n"
    "                                                 client's write (main|sub: stream, 1..4: motion area)\n"
    "config <camera> [<block> [main|sub|1..4]]        show the configuration blocks and their fields\n"
    "show <camera>                                    connections, PTZ, serial and talk captured";

// Accepts a decimal number only when it fills the whole text: "12" passes, "12x" and "" do not.
// The limits also catch overflow, since strtol then returns an extreme long. On failure *value
// keeps what it had.
bool ParseInt(const std::string& text, int* value) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < -1000000 || v > 1000000) return false;
    *value = static_cast<int>(v);
    return true;
}

// Undoes the splitting of the command line with single blanks, so a value may hold several words;
// runs of blanks in the original are not restored. A start past the end gives "".
std::string JoinFrom(const std::vector<std::string>& args, size_t from) {
    std::string text;
    for (size_t i = from; i < args.size(); ++i) text += (i > from ? " " : "") + args[i];
    return text;
}

// The selectors a block is read with: one read per stream or motion area, else one plain read.
std::vector<int> Selectors(const ConfigBlockInfo& block) {
    // Stream 1 is main and 0 is sub, as in the store's arrays, so main is listed first.
    if (block.selector == ConfigBlockInfo::kStream) return {1, 0};
    if (block.selector == ConfigBlockInfo::kArea) return {1, 2, 3, 4};
    return {0};
}

// The leading blank lets ShowConfig append the result straight to the block name; a block without
// selector adds nothing.
std::string SelectorName(const ConfigBlockInfo& block, int selector) {
    if (block.selector == ConfigBlockInfo::kStream) return selector == 1 ? " main" : " sub";
    if (block.selector == ConfigBlockInfo::kArea) return " " + std::to_string(selector);
    return "";
}

}  // namespace

// Reads the block, replaces one field and writes it back through the store, so the value is checked
// exactly as a client's write would be.
std::string CDeviceModule::SetConfigValue(int camera, const std::vector<std::string>& args) {
    const std::string usage = "usage: set <camera> <block>.<field> [main|sub|1..4] <value> (see 'config " +
                              std::to_string(camera) + "')";
    // Command sends only names with a dot here and guarantees at least four words, so args[2] and
    // args[3] exist.
    size_t dot = args[2].find('.');
    const ConfigBlockInfo* block = FindConfigBlock(args[2].substr(0, dot));
    if (!block || dot == std::string::npos) return "unknown setting; " + usage;
    const ConfigField* field = FindConfigField(*block, args[2].substr(dot + 1));
    if (!field) return "no field " + args[2].substr(dot + 1) + " in " + block->name + "; " + usage;
    if (!block->writable) return std::string(block->name) + " cannot be written";
    int selector = 0;
    size_t valueAt = 3;
    if (block->selector != ConfigBlockInfo::kNone) {
        // The selector takes the fourth word, so the value starts one word later and five words
        // are needed.
        if (args.size() < 5 || !ParseConfigSelector(*block, args[3], &selector)) return usage;
        valueAt = 4;
    }
    std::string value = JoinFrom(args, valueAt), error, change;
    CSimDevice* d = Device(camera);
    std::vector<uint8_t> record = ConfigReadRequest(*block, selector);
    int rc = 0;
    {
        // Held over both the read and the write, so no other holder of the world lock can change
        // the camera between them.
        std::lock_guard lock(m_world->lock);
        SimCamera* c = &m_world->cameras[camera];
        // The system time is not read first; its field goes into the fresh request record instead.
        if (block->command != QV_CFG_SYSTEM_TIME) rc = d->Config().Get(block->command, &record, c);
        // A text the field cannot take ends here with its own message, before anything is stored.
        if (rc == 0 && !SetConfigFieldText(*field, value, &record, &error)) return error;
        if (rc == 0) rc = d->Config().Set(block->command, record, c, &change);
    }
    if (rc != 0) return "refused: the camera does not take " + args[2] + " = " + value;
    SimLog("%s: %s (control)", d->Label().c_str(), change.c_str());
    return "ok: " + change;
}

std::string CDeviceModule::ShowConfig(int camera, const std::vector<std::string>& args) {
    std::vector<const ConfigBlockInfo*> blocks;
    if (args.size() >= 3) {
        const ConfigBlockInfo* b = FindConfigBlock(args[2]);
        if (!b) return "no block " + args[2];
        blocks.push_back(b);
    } else {
        for (const ConfigBlockInfo& b : ConfigBlockTable()) blocks.push_back(&b);
    }
    CSimDevice* d = Device(camera);
    std::string text;
    std::lock_guard lock(m_world->lock);
    SimCamera* c = &m_world->cameras[camera];
    for (const ConfigBlockInfo* b : blocks) {
        std::vector<int> selectors = Selectors(*b);
        // Filled by the parser when a selector word is given; it then replaces the list of all
        // streams or areas.
        int only = 0;
        if (args.size() >= 4) {
            if (!ParseConfigSelector(*b, args[3], &only))
                return "usage: config <camera> [<block> [main|sub|1..4]]";
            selectors = {only};
        }
        for (int s : selectors) {
            std::vector<uint8_t> record = ConfigReadRequest(*b, s);
            // A block the camera does not give is left out of the listing, and the rest still
            // appears.
            if (d->Config().Get(b->command, &record, c) != 0) continue;
            text += std::string(b->name) + SelectorName(*b, s) + ": " + FormatConfigRecord(*b, record) + "\n";
        }
    }
    // Drops the last line break; the check is needed because pop_back on an empty string is
    // undefined.
    if (!text.empty()) text.pop_back();
    return text;
}

CDeviceModule::CDeviceModule() = default;
// A std::thread destroyed while still joinable ends the program, so the schedule must be joined
// here if nobody called Stop.
CDeviceModule::~CDeviceModule() {
    Stop();
}

// Brings up the devices first and the alarm thread last, so m_devices no longer grows once that
// thread reads it. One camera that fails makes the result false, but the others keep running.
bool CDeviceModule::Start(SimWorld* world) {
    m_world = world;
    size_t count;
    {
        std::lock_guard lock(world->lock);
        // Only the count is taken under the lock, which is free again while the devices start.
        count = world->cameras.size();
    }
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
        m_devices.push_back(std::make_unique<CSimDevice>(world, static_cast<int>(i)));
        // A device that failed stays in the vector; removing it would shift the numbers of the
        // cameras after it.
        if (!m_devices.back()->Start()) {
            ok = false;
            continue;
        }
        std::lock_guard lock(world->lock);
        const SimCamera& c = world->cameras[i];
        SimLog("camera %zu: listening on %s:%d, user \"%s\", %d channel%s, model \"%s\"", i, c.ip.c_str(),
               c.port, c.user.c_str(), c.channels, c.channels == 1 ? "" : "s", c.model.c_str());
    }
    if (m_alarmEvery > 0) {
        // Stop leaves the flag set, so without this reset a second Start would get a schedule that
        // ends at once.
        m_stopping = false;
        m_schedule = std::thread([this] { ScheduleLoop(); });
    }
    return ok;
}

// Can be called repeatedly: a second call finds no thread to join and no devices.
void CDeviceModule::Stop() {
    {
        std::lock_guard lock(m_scheduleLock);
        // Set under the schedule lock so that the change cannot fall between the thread's test of
        // the flag and its sleep, which would lose the wake-up.
        m_stopping = true;
    }
    m_scheduleCv.notify_all();
    // Joined before the devices are stopped and destroyed, since the loop may be inside RaiseAlarm
    // with one of them.
    if (m_schedule.joinable()) m_schedule.join();
    for (auto& d : m_devices) d->Stop();
    m_devices.clear();
}

// Waits on the condition variable instead of sleeping, so Stop ends it without waiting out the
// interval. The schedule lock is free only during the waits.
void CDeviceModule::ScheduleLoop() {
    int turn = 0;
    std::unique_lock lock(m_scheduleLock);
    while (!m_scheduleCv.wait_for(lock, std::chrono::seconds(m_alarmEvery), [this] { return m_stopping; })) {
        if (m_devices.empty()) continue;
        // Two turns per camera: with two cameras, turns 0 and 1 are motion and input on camera 0,
        // turns 2 and 3 the same on camera 1, and turn 4 is back at camera 0.
        int camera = (turn / 2) % static_cast<int>(m_devices.size());
        int kind = turn % 2;
        ++turn;
        RaiseAlarm(camera, kind, 1, 1);
        // The alarm ends after a short while (or at the next tick when the interval is shorter).
        int hold = std::min(5, std::max(1, m_alarmEvery / 2));
        // The hold is half the interval, kept within 1 to 5 seconds: 60 gives 5, 4 gives 2, 1
        // gives 1. A stop during it leaves without sending the end of the alarm.
        if (m_scheduleCv.wait_for(lock, std::chrono::seconds(hold), [this] { return m_stopping; })) break;
        RaiseAlarm(camera, kind, 1, 0);
    }
}

// Null for a number out of range, and for every number before Start or after Stop, when the vector
// is empty.
CSimDevice* CDeviceModule::Device(int camera) const {
    if (camera < 0 || camera >= static_cast<int>(m_devices.size())) return nullptr;
    return m_devices[camera].get();
}

// Builds the message once for all clients. False means only that there is no such camera; with no
// client connected the result is still true.
bool CDeviceModule::RaiseAlarm(int camera, int kind, int channel, int state) {
    CSimDevice* d = Device(camera);
    if (!d) return false;
    devproto::AlarmPush alarm{kind, channel, state};
    d->Broadcast(devproto::BuildMessage(devproto::kAlarm, 0, &alarm, sizeof(alarm)));
    SimLog("%s: %s alarm on channel %d %s, sent to %d client%s", d->Label().c_str(),
           kind == 0 ? "motion" : "input", channel, state ? "raised" : "ended", d->Connections(),
           d->Connections() == 1 ? "" : "s");
    return true;
}

bool CDeviceModule::DropConnections(int camera) {
    CSimDevice* d = Device(camera);
    if (!d) return false;
    // Logged before the drop, so that the count is the one from before it.
    SimLog("%s: dropping %d connection(s)", d->Label().c_str(), d->Connections());
    d->DropAll(false);
    return true;
}

int CDeviceModule::Connections(int camera) const {
    CSimDevice* d = Device(camera);
    return d ? d->Connections() : 0;
}

// Null for an unknown camera. The pointer must not be used after Stop, which destroys the devices.
CDeviceConfig* CDeviceModule::Config(int camera) {
    CSimDevice* d = Device(camera);
    return d ? &d->Config() : nullptr;
}

PtzSnapshot CDeviceModule::Ptz(int camera) const {
    CSimDevice* d = Device(camera);
    return d ? d->Ptz().Get() : PtzSnapshot{};
}

CaptureSnapshot CDeviceModule::Captured(int camera) const {
    CSimDevice* d = Device(camera);
    return d ? d->Captured() : CaptureSnapshot{};
}

// False passes the command on to other modules; true means it was handled here, also when the
// reply is an error text. Help therefore appends to the reply, while the other verbs replace it.
bool CDeviceModule::Command(const std::vector<std::string>& args, std::string* reply) {
    if (args.empty()) return false;
    const std::string& verb = args[0];
    if (verb == "help") {
        *reply += std::string(kHelp) + "\n";
        return false;  // other modules add their lines
    }
    if (verb != "alarm" && verb != "drop" && verb != "set" && verb != "config" && verb != "show")
        return false;
    int camera = -1;
    // One check for all the verbs: below this point Device(camera) is not null, and the code
    // relies on that.
    if (args.size() < 2 || !ParseInt(args[1], &camera) || !Device(camera)) {
        *reply = "no such camera";
        return true;
    }
    if (verb == "alarm") {
        int channel = 1;
        bool on = true;
        if (args.size() < 3 || (args[2] != "motion" && args[2] != "input")) {
            *reply = "usage: alarm <camera> motion|input [channel] [on|off]";
            return true;
        }
        // Channel and on/off may come in either order: "alarm 0 input off 2" ends the alarm on
        // channel 2. A word that is neither puts the channel back to 1.
        for (size_t i = 3; i < args.size(); ++i) {
            if (args[i] == "on" || args[i] == "off")
                on = args[i] == "on";
            else if (!ParseInt(args[i], &channel))
                channel = 1;
        }
        RaiseAlarm(camera, args[2] == "motion" ? 0 : 1, channel, on ? 1 : 0);
        *reply = "ok";
        return true;
    }
    if (verb == "drop") {
        DropConnections(camera);
        *reply = "ok";
        return true;
    }
    if (verb == "config") {
        *reply = ShowConfig(camera, args);
        return true;
    }
    if (verb == "set") {
        if (args.size() < 4) {
            *reply =
                "usage: set <camera> password|user|model|name|channels <value>, or "
                "set <camera> <block>.<field> [main|sub|1..4] <value>";
            return true;
        }
        // Must come before the world lock is taken below: SetConfigValue locks the same
        // non-recursive mutex and would deadlock.
        if (args[2].find('.') != std::string::npos) {
            *reply = SetConfigValue(camera, args);
            return true;
        }
        std::string value = JoinFrom(args, 3);
        std::lock_guard lock(m_world->lock);
        SimCamera& c = m_world->cameras[camera];
        int n = 0;
        if (args[2] == "password") {
            c.password = value;
            // Replaced only after the password is stored, so the log line below does not show it.
            value = "(hidden)";
        } else if (args[2] == "user") {
            c.user = value;
        } else if (args[2] == "model") {
            c.model = value;
        } else if (args[2] == "name") {
            // Takes the count only from 1 to 128. A bad number ends in the same error reply as an
            // unknown name.
            c.name = value;
        } else if (args[2] == "channels" && ParseInt(value, &n) && n >= 1 && n <= 128) {
            c.channels = n;
        } else {
            *reply = "unknown setting or bad value (configuration fields: set <camera> <block>.<field> ...)";
            return true;
        }
        *reply = "ok";
        SimLog("camera %d: %s set to %s", camera, args[2].c_str(), value.c_str());
        return true;
    }
    CSimDevice* d = Device(camera);
    // Works on a snapshot, so the sizes and the talk state printed below belong to one moment.
    CaptureSnapshot cap = d->Captured();
    char text[512];
    std::snprintf(
        text, sizeof(text),
        "%s: %d connection(s)\nPTZ: %s\nserial: %zu bytes captured\ntalk: %s, %d frames, %zu samples",
        d->Label().c_str(), d->Connections(), d->Ptz().Describe().c_str(), cap.serial.size(),
        cap.talkOpen ? "open" : "closed", cap.talkFrames, cap.talkPcm.size());
    *reply = text;
    return true;
}
