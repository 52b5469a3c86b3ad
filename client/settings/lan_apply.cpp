/*
 * Decides what a network change sends to a camera and how the camera's answer reads; the sending
 * itself is left to the caller. PlanLanApply runs its checks in order and returns at the first
 * that fails, with or without a message, so send is true only for input that passed them all.
 * ClassifyCommandReply turns a raw status and text into an outcome, and CommandOutcomeMessage
 * turns that into the text to show.
 */
#include "client/settings/lan_apply.h"

#include <climits>
#include <cstdlib>

#include "client/settings/dialog_checks.h"
#include "platform/text_convert.h"

namespace {

constexpr size_t kCredentialBytes = 63;
constexpr size_t kPortTextBytes = 31;

// Makes the unset address equal to an empty text, so one empty() test covers both forms.
std::string Field(const std::string& text) {
    return text == "0.0.0.0" ? std::string() : text;
}

}  // namespace

int LeadingNumber(const std::string& text) {
    const long v = std::strtol(text.c_str(), nullptr, 10);
    // Clamped before the cast: with a 64-bit long, "4294967376" would otherwise wrap round to 80.
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

LanApplyPlan PlanLanApply(const LanApplyInput& in) {
    LanApplyPlan plan;
    if (in.deviceId.empty()) return plan;
    if (in.deviceId.size() > kCredentialBytes || in.user.size() > kCredentialBytes ||
        in.password.size() > kCredentialBytes) {
        plan.message = "Account, password or device ID too long!";
        return plan;
    }
    if (in.port.size() > kPortTextBytes) {
        plan.message = "HTTP port error! Must be 80 or between 1024 and 49151.";
        return plan;
    }
    const std::string ip = Field(in.ip), mask = Field(in.mask);
    if (ip.empty() || mask.empty()) return plan;
    LAN_NET_PARAMS& p = plan.params;
    CopyUtf8(p.ip, sizeof p.ip, ip);
    CopyUtf8(p.mask, sizeof p.mask, mask);
    CopyUtf8(p.gateway, sizeof p.gateway, Field(in.gateway));
    CopyUtf8(p.dns1, sizeof p.dns1, Field(in.dns1));
    CopyUtf8(p.dns2, sizeof p.dns2, Field(in.dns2));
    p.valueA = in.valueA;
    p.valueB = in.valueB;
    // Only a whole number is a port: "37780x" is refused, not sent as typed under the number it begins with.
    const int port = PortNumber(in.port);
    if (port != 80 && (port < 1024 || port > 49151)) {
        // params is already filled here, so a caller must go by send and not by what params holds.
        plan.message = "HTTP port error! Must be 80 or between 1024 and 49151.";
        return plan;
    }
    plan.send = true;
    // An empty row port reads as 0, which no accepted port equals, so it counts as changed.
    plan.portChanged = port != LeadingNumber(in.rowPort);
    CopyUtf8(plan.portField, sizeof plan.portField, std::to_string(port));
    return plan;
}

LanCommandReply ClassifyCommandReply(int status, const char* text, bool havePage) {
    if (!havePage) return {LanCommandOutcome::kOther, -1};
    if (status == 0) return {LanCommandOutcome::kNoAnswer, -1};
    const int code = text ? LeadingNumber(text) : 0;
    if (status == 1 && code == 200) return {LanCommandOutcome::kSuccess, 0};
    // The code alone decides here, whatever the non-zero status; a null text counts as code 0 and
    // ends as kOther.
    if (code == 401) return {LanCommandOutcome::kUnauthorized, -1};
    return {LanCommandOutcome::kOther, 0};
}

const char* CommandOutcomeMessage(LanCommandOutcome outcome) {
    switch (outcome) {
        case LanCommandOutcome::kSuccess:
            return "Successfully modified!";
        case LanCommandOutcome::kUnauthorized:
            return "Password wrong!";
        case LanCommandOutcome::kNoAnswer:
            return "The device did not answer!";
        default:
            return nullptr;
    }
}
