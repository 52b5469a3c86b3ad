#include "client/settings/param_network_write.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>

#include "platform/text_convert.h"

namespace {
bool Gone(const CWorkQueue::CancelFlag& cancelled) {
    return cancelled && cancelled->load();
}

// False when cancelled meanwhile.
bool Pause(std::chrono::milliseconds span, const CWorkQueue::CancelFlag& cancelled) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (!Gone(cancelled)) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
    }
    return false;
}

bool SameText(const char (&a)[40], const char (&b)[40]) {
    return FieldText(a, sizeof a) == FieldText(b, sizeof b);
}

// One login at `at` and the network block read through it.
struct Answer {
    bool answered = false;
    bool read = false;
    QV_NETWORK_CFG reported{};
};
Answer Ask(IQvSdk& sdk, const LoginBuffers& at) {
    Answer a;
    int error = 0;
    const QV_HANDLE h = sdk.Login(at.host, at.user, at.password, at.port, &error);
    if (h == 0) return a;
    a.answered = true;
    a.read = sdk.GetConfig(h, QV_CFG_NETWORK, &a.reported, sizeof a.reported) == 0;
    sdk.Logout(h);
    return a;
}
}  // namespace

bool NetworkTaken(const QV_NETWORK_CFG& asked, const QV_NETWORK_CFG& reported) {
    if (asked.ipMode != reported.ipMode || asked.dnsMode != reported.dnsMode ||
        asked.httpPort != reported.httpPort)
        return false;
    if (asked.ipMode == 0 && !(SameText(asked.ip, reported.ip) && SameText(asked.mask, reported.mask) &&
                               SameText(asked.gateway, reported.gateway)))
        return false;
    return asked.dnsMode != 0 || SameText(asked.dns1, reported.dns1);
}

bool SameCamera(const char (&known)[40], const char (&reported)[40]) {
    const std::string a = FieldText(known, sizeof known), b = FieldText(reported, sizeof reported);
    if (a.empty()) return true;
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

CameraSearch FindCamera(IQvSdk& sdk, const QV_NETWORK_CFG& asked, const LoginBuffers& atAsked,
                        const LoginBuffers& atRow, bool moved, LookFor what, const NetworkProbePlan& plan,
                        const CWorkQueue::CancelFlag& cancelled) {
    CameraSearch s;
    const bool tryAsked = atAsked.host[0] != 0;
    const bool tryRow = moved && atRow.host[0] != 0;
    if (!tryAsked && !tryRow) return s;
    // With a MAC known, an answer whose network block could not be read may come from any camera.
    const bool macKnown = !FieldText(asked.mac, sizeof asked.mac).empty();
    bool atRowLastRound = false;  // found where it was in the last round
    const auto until = std::chrono::steady_clock::now() + plan.lookFor;
    while (!Gone(cancelled)) {
        if (tryAsked) {
            const Answer a = Ask(sdk, atAsked);
            if (a.answered && a.read && !SameCamera(asked.mac, a.reported.mac)) {
                s.otherThere = true;
            } else if (a.answered && (a.read || !macKnown)) {
                // Reached at a new place, it went there; reached where it was, only its settings tell.
                if (what == LookFor::kAnswer || (a.read ? NetworkTaken(asked, a.reported) : moved)) {
                    s.found = CameraFound::kAsked;
                    return s;
                }
                if (!moved && a.read) {
                    s.found = CameraFound::kStayed;
                    return s;
                }
            }
        }
        atRowLastRound = false;
        if (tryRow) {
            const Answer a = Ask(sdk, atRow);
            if (a.answered && a.read && SameCamera(asked.mac, a.reported.mac)) {
                s.took = NetworkTaken(asked, a.reported);
                // With the settings it cannot go where another camera is.
                if (s.took && s.otherThere) {
                    s.found = CameraFound::kStayed;
                    return s;
                }
                // With them it may still be restarting. Without them it may not have restarted yet: a camera
                // serves its old settings until then, whether its yes came back or was lost (an answer
                // later than the write's time-out). Looked for until the end.
                atRowLastRound = true;
            }
        }
        if (std::chrono::steady_clock::now() >= until || !Pause(plan.between, cancelled)) break;
    }
    if (atRowLastRound)
        s.found = CameraFound::kStayed;
    else if (s.otherThere)
        s.found = CameraFound::kOther;
    return s;
}

NetworkWriteOutcome WriteNetwork(IQvSdk& sdk, QV_HANDLE h, const QV_NETWORK_CFG& asked,
                                 const LoginBuffers& atAsked, const LoginBuffers& atRow, bool moved,
                                 bool lookAfterYes, const NetworkProbePlan& plan,
                                 const CWorkQueue::CancelFlag& cancelled) {
    const int rc = sdk.SetConfig(h, QV_CFG_NETWORK, &asked, sizeof asked);
    if (rc == 0) {
        // It said yes: found once it answers at its new place, whatever it then reports.
        if (!moved) return {NetworkWriteResult::kTaken, {CameraFound::kAsked}};
        if (lookAfterYes)
            return {NetworkWriteResult::kTaken,
                    FindCamera(sdk, asked, atAsked, atRow, moved, LookFor::kAnswer, plan, cancelled)};
        // Nothing waits to reach it: one look, so that its row never follows it onto another camera there.
        // Not found yet, or still where it was, it is on its way.
        const NetworkProbePlan onePass{std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
        CameraSearch once =
            FindCamera(sdk, asked, atAsked, atRow, moved, LookFor::kAnswer, onePass, cancelled);
        if (!once.otherThere && once.found != CameraFound::kAsked) once = {};
        return {NetworkWriteResult::kTaken, once};
    }
    // Only a request that went out can have been taken.
    if (rc != QV_ERR_TIMEOUT && rc != QV_ERR_DISCONNECTED) return {NetworkWriteResult::kFailed, {}};
    const CameraSearch s = FindCamera(sdk, asked, atAsked, atRow, moved, LookFor::kSettings, plan, cancelled);
    switch (s.found) {
        case CameraFound::kAsked:
            return {NetworkWriteResult::kTaken, s};
        case CameraFound::kStayed:
            return {s.took ? NetworkWriteResult::kTaken : NetworkWriteResult::kFailed, s};
        default:
            return {NetworkWriteResult::kUnconfirmed, s};
    }
}
