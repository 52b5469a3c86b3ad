/*
 * Applies PTZ commands to a position and a few switches held in memory, and describes the result
 * as text. Apply holds the lock throughout and branches on op; a refused code returns before
 * anything is changed, so state, command count and the caller's text stay as they were. Get copies
 * the state under the same lock and Describe formats such a copy, so a reader does not see a
 * half-applied command.
 */
#include "tools/camsim/ptz_state.h"

#include <cstdio>

#include "sdk/devproto/device_protocol.h"

namespace {

// The codes are hexadecimal with a gap: 0x3000 to 0x3009 index the table, so 0x3005 is entry 5,
// "zoom in", while 0x3010 stands apart and is named by itself.
const char* MoveName(int code) {
    static const char* const kNames[] = {"stop",    "up",       "down",     "left",      "right",
                                         "zoom in", "zoom out", "focus in", "focus out", "enlarge"};
    if (code >= 0x3000 && code <= 0x3009) return kNames[code - 0x3000];
    return code == 0x3010 ? "shrink" : "?";
}

}  // namespace

int CPtzState::Apply(int op, int code, int argument, std::string* what) {
    std::lock_guard lock(m_lock);
    PtzSnapshot& s = m_state;
    char text[128];
    switch (op) {
        case devproto::kPtzOpMove: {
            // Refuses the gap 0x300A to 0x300F as well, so the inner switch's default is reached
            // by stop alone.
            if (code < 0x3000 || code > 0x3010 || (code > 0x3009 && code < 0x3010))
                return devproto::kErrRefused;
            // Zero or a negative argument moves by the default speed: with 5 set, "up" with
            // argument 0 adds 5 to tilt, with argument 8 it adds 8.
            int step = argument > 0 ? argument : s.defaultSpeed;
            PtzPosition& p = s.position;
            switch (code) {
                case 0x3001:
                    p.tilt += step;
                    break;
                case 0x3002:
                    p.tilt -= step;
                    break;
                case 0x3003:
                    p.pan -= step;
                    break;
                case 0x3004:
                    p.pan += step;
                    break;
                case 0x3005:
                case 0x3009:
                    p.zoom += step;
                    break;
                case 0x3006:
                case 0x3010:
                    p.zoom -= step;
                    break;
                case 0x3007:
                    p.focus += step;
                    break;
                case 0x3008:
                    p.focus -= step;
                    break;
                default:
                    break;
            }
            // The position jumps once per command and does not run on; moving only remembers the
            // code until a stop arrives. The speed kept is the argument as sent, not the default
            // that replaced it.
            s.moving = code;
            s.speed = code == 0x3000 ? 0 : argument;
            std::snprintf(text, sizeof(text), "PTZ %s, speed %d -> pan %d tilt %d zoom %d", MoveName(code),
                          argument, p.pan, p.tilt, p.zoom);
            break;
        }
        case devproto::kPtzOpPreset: {
            if (argument < 0 || argument > 255) return devproto::kErrRefused;
            if (code == 0x3015) {
                auto it = s.presets.find(argument);
                // Going to a preset that was not set is still accepted: the position stays, and
                // the text says so.
                if (it != s.presets.end()) s.position = it->second;
                std::snprintf(text, sizeof(text), "PTZ go to preset %d%s", argument,
                              it == s.presets.end() ? " (not set)" : "");
            } else if (code == 0x3016) {
                s.presets[argument] = s.position;
                std::snprintf(text, sizeof(text), "PTZ set preset %d", argument);
            } else if (code == 0x3017) {
                s.presets.erase(argument);
                std::snprintf(text, sizeof(text), "PTZ clear preset %d", argument);
            } else {
                return devproto::kErrRefused;
            }
            break;
        }
        case devproto::kPtzOpSwitch: {
            if (code < 0x3021 || code > 0x3029) return devproto::kErrRefused;
            static const char* const kSwitches[] = {"light on",  "light off",         "wiper on",
                                                    "wiper off", "auto cruise start", "auto cruise stop"};
            // In each pair the odd code switches on and the even one off: 0x3021 lights the lamp,
            // 0x3022 puts it out.
            if (code == 0x3021 || code == 0x3022) s.light = code == 0x3021;
            if (code == 0x3023 || code == 0x3024) s.wiper = code == 0x3023;
            if (code == 0x3025 || code == 0x3026) s.cruise = code == 0x3025;
            // Only six codes have names. 0x3027 to 0x3029 are accepted and counted but change no
            // switch.
            if (code <= 0x3026)
                std::snprintf(text, sizeof(text), "PTZ %s", kSwitches[code - 0x3021]);
            else
                std::snprintf(text, sizeof(text), "PTZ switch 0x%04X", code);
            break;
        }
        case devproto::kPtzOpSetting: {
            if (code != 0x3050 && code != 0x3051) return devproto::kErrRefused;
            if (code == 0x3051) s.defaultSpeed = argument;
            std::snprintf(text, sizeof(text), "PTZ setting 0x%04X = %d", code, argument);
            break;
        }
        default:
            return devproto::kErrRefused;
    }
    s.lastCode = code;
    s.lastArgument = argument;
    ++s.commands;
    if (what) *what = text;
    return devproto::kOk;
}

PtzSnapshot CPtzState::Get() const {
    std::lock_guard lock(m_lock);
    return m_state;
}

std::string CPtzState::Describe() const {
    // Get takes the lock, which is not recursive, so this must not be called with m_lock held.
    PtzSnapshot s = Get();
    char text[256];
    // "still" covers both the initial 0 and the stop code.
    std::snprintf(text, sizeof(text),
                  "pan %d tilt %d zoom %d focus %d, %s, speed %d, %zu presets, cruise %s, light %s, wiper %s",
                  s.position.pan, s.position.tilt, s.position.zoom, s.position.focus,
                  s.moving && s.moving != 0x3000 ? "moving" : "still", s.defaultSpeed, s.presets.size(),
                  s.cruise ? "on" : "off", s.light ? "on" : "off", s.wiper ? "on" : "off");
    return text;
}
