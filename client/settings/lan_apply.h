#pragma once
// What "Apply" of the LAN search sends to a found camera, and what a camera's answer to it means.
#include <string>

#include "sdk/ploven/ploven.h"

// The fields of the network box and of the clicked row, as texts.
struct LanApplyInput {
    std::string deviceId, user, password;
    std::string ip, mask, gateway, dns1, dns2;  // "0.0.0.0" counts as empty
    std::string port;                           // as typed
    std::string rowPort;                        // the row's port column
    int valueA = 0, valueB = 0;
};

struct LanApplyPlan {
    const char* message = nullptr;  // shown and nothing sent; null with send false: nothing shown either
    bool send = false;
    bool portChanged = false;  // ask first; after mode 1, send mode 2 with portField
    LAN_NET_PARAMS params{};
    char portField[32] = {};
};

// Account, password and device id over 63 bytes, a port text over 31: refused with a message; an empty IP
// or mask: nothing; a port text that is not a whole number 80 or in 1024..49151: the port message. The port
// is sent as the number it is ("08080" as "8080").
LanApplyPlan PlanLanApply(const LanApplyInput& in);

enum class LanCommandOutcome { kSuccess, kUnauthorized, kNoAnswer, kOther };
struct LanCommandReply {
    LanCommandOutcome outcome;
    int result;  // what the callback returns to the library
};
// Success is status 1 with the code 200 first; 401 is a wrong account; status 0 is no answer (408).
// Without a page (user 0) nothing is done and the result is -1.
LanCommandReply ClassifyCommandReply(int status, const char* text, bool havePage);
// The message for an outcome, or null when nothing is shown.
const char* CommandOutcomeMessage(LanCommandOutcome outcome);

// The number a text begins with, as strtol reads it (0 when none; clamped to the int range).
int LeadingNumber(const std::string& text);
