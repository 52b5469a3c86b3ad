#pragma once
// The network page's write. A camera told a new address or port restarts there, often before its answer
// is sent or after the SDK has stopped waiting for it. So when a write went out and no answer came, the
// job looks for the camera where it was asked to go before it calls the write failed; a write that never
// left is a plain failure.
#include <chrono>

#include "client/settings/param_sdk.h"
#include "client/settings/param_text.h"
#include "platform/background_work.h"

// How long the job keeps looking for a camera whose answer did not come (a camera may take its
// restart's time), and how long it waits between two logins.
struct NetworkProbePlan {
    std::chrono::milliseconds lookFor{90000};
    std::chrono::milliseconds between{1000};
};

enum class NetworkWriteResult {
    kTaken,        // the camera said yes, or answers at its new address and port with the new settings
    kFailed,       // the camera said no, or the request never left (the link was already down)
    kUnconfirmed,  // sent, no answer, and not found with the new settings: it may have taken them all the same
};

struct NetworkWriteOutcome {
    NetworkWriteResult result = NetworkWriteResult::kFailed;
    // Taken, and the camera answered where it now is: at once when it stayed, else once the look-up
    // found it there (after a yes only when asked to look).
    bool reached = false;
};

// Writes `asked` through login `h`. `probe` is the login the look-up uses: the new address and HTTP port
// with the device's account (an empty host: no look-up). `moved`: the address or port changes (a camera that
// stays where it was is known by its settings only). `lookAfterYes`: a camera that said yes and moved is
// looked for there too (something waits to reach it). Returns early once `cancelled` is set.
NetworkWriteOutcome WriteNetwork(IQvSdk& sdk, QV_HANDLE h, const QV_NETWORK_CFG& asked, const LoginBuffers& probe,
                                 bool moved, bool lookAfterYes, const NetworkProbePlan& plan,
                                 const CWorkQueue::CancelFlag& cancelled);

// The look-up: logs in through `probe`, for at most plan.lookFor, until the camera answers there
// (kAnswer: it is known to have taken `asked`), or answers there with the settings `asked` (kSettings: a
// camera that did not move and reports other settings has not taken them, false at once).
enum class LookFor { kAnswer, kSettings };
bool FindCamera(IQvSdk& sdk, const QV_NETWORK_CFG& asked, const LoginBuffers& probe, bool moved, LookFor what,
                const NetworkProbePlan& plan, const CWorkQueue::CancelFlag& cancelled);

// Whether the settings a camera reports are those asked; the address fields under DHCP and the DNS
// servers under automatic DNS are the camera's own and not compared.
bool NetworkTaken(const QV_NETWORK_CFG& asked, const QV_NETWORK_CFG& reported);
