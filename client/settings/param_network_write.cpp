#include "client/settings/param_network_write.h"

#include <algorithm>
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

bool FindCamera(IQvSdk& sdk, const QV_NETWORK_CFG& asked, const LoginBuffers& probe, bool moved, LookFor what,
                const NetworkProbePlan& plan, const CWorkQueue::CancelFlag& cancelled) {
    if (probe.host[0] == 0) return false;
    const auto until = std::chrono::steady_clock::now() + plan.lookFor;
    while (!Gone(cancelled)) {
        int error = 0;
        const QV_HANDLE found = sdk.Login(probe.host, probe.user, probe.password, probe.port, &error);
        if (found != 0 && what == LookFor::kAnswer) {
            sdk.Logout(found);
            return true;
        }
        if (found != 0) {
            QV_NETWORK_CFG reported{};
            const bool read = sdk.GetConfig(found, QV_CFG_NETWORK, &reported, sizeof reported) == 0;
            sdk.Logout(found);
            // Reached at a new place, it went there; reached where it was, only its settings tell.
            if (read ? NetworkTaken(asked, reported) : moved) return true;
            if (!moved && read) return false;
        }
        if (std::chrono::steady_clock::now() >= until || !Pause(plan.between, cancelled)) break;
    }
    return false;
}

NetworkWriteOutcome WriteNetwork(IQvSdk& sdk, QV_HANDLE h, const QV_NETWORK_CFG& asked, const LoginBuffers& probe,
                                 bool moved, bool lookAfterYes, const NetworkProbePlan& plan,
                                 const CWorkQueue::CancelFlag& cancelled) {
    const int rc = sdk.SetConfig(h, QV_CFG_NETWORK, &asked, sizeof asked);
    if (rc == 0) {
        // It said yes: reached once it answers at its new place, whatever it then reports.
        const bool reached =
            !moved || (lookAfterYes && FindCamera(sdk, asked, probe, moved, LookFor::kAnswer, plan, cancelled));
        return {NetworkWriteResult::kTaken, reached};
    }
    // Only a request that went out can have been taken.
    if (rc != QV_ERR_TIMEOUT && rc != QV_ERR_DISCONNECTED) return {NetworkWriteResult::kFailed, false};
    if (FindCamera(sdk, asked, probe, moved, LookFor::kSettings, plan, cancelled))
        return {NetworkWriteResult::kTaken, true};
    return {NetworkWriteResult::kUnconfirmed, false};
}
