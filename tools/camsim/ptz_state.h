#pragma once
// PTZ of one simulated camera: position, moves, presets, cruise, light and wiper, and the commands
// it received (so a user or a test sees what arrived).
#include <map>
#include <mutex>
#include <string>

struct PtzPosition {
    int pan = 0;
    int tilt = 0;
    int zoom = 0;
    int focus = 0;
};

struct PtzSnapshot {
    PtzPosition position;
    int moving = 0;  // the move code running, 0x3000 (stop) when still
    int speed = 0;
    int defaultSpeed = 5;
    std::map<int, PtzPosition> presets;
    bool cruise = false;
    bool light = false;
    bool wiper = false;
    int lastCode = 0;
    int lastArgument = 0;
    int commands = 0;
};

class CPtzState {
  public:
    // op as in devproto::PtzOp; 0, or devproto::kErrRefused for a code the camera does not know.
    int Apply(int op, int code, int argument, std::string* what);
    PtzSnapshot Get() const;
    std::string Describe() const;

  private:
    mutable std::mutex m_lock;
    PtzSnapshot m_state;
};
