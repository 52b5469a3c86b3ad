// Command codes for CChannelManager::SendPtzCommand. The parameter is the speed for moves and lens
// commands, the preset index (0..255) for the preset commands, 0 otherwise. Note PTZ_SHRINK is 0x3010.
#pragma once

enum PtzCode : int {
    PTZ_STOP = 0x3000,
    PTZ_UP = 0x3001,
    PTZ_DOWN = 0x3002,
    PTZ_LEFT = 0x3003,
    PTZ_RIGHT = 0x3004,
    PTZ_ZOOM_IN = 0x3005,
    PTZ_ZOOM_OUT = 0x3006,
    PTZ_FOCUS_IN = 0x3007,
    PTZ_FOCUS_OUT = 0x3008,
    PTZ_ENLARGE = 0x3009,
    PTZ_SHRINK = 0x3010,
    PTZ_PRESET_GOTO = 0x3015,
    PTZ_PRESET_SET = 0x3016,
    PTZ_PRESET_CLEAR = 0x3017,
    PTZ_LIGHT_ON = 0x3021,
    PTZ_LIGHT_OFF = 0x3022,
    PTZ_WIPER_ON = 0x3023,
    PTZ_WIPER_OFF = 0x3024,
    PTZ_AUTO_CRUISE_START = 0x3025,
    PTZ_AUTO_CRUISE_STOP = 0x3026,
    PTZ_SET_SPEED = 0x3051,
};
