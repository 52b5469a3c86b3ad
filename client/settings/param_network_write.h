#pragma once
// The network page's write. A camera told a new address or port restarts there, often before its answer
// is sent or after the SDK has stopped waiting for it. So when no answer comes, the job looks for the
// camera where it was asked to go before it calls the write failed.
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
    kRefused,      // the camera said no
    kUnconfirmed,  // no answer, and not found with the new settings: it may have taken them all the same
};

// Writes `asked` through login `h`. `probe` is the login the look-up uses: the new address and HTTP port
// with the device's account (an empty host: no look-up). `moved`: the address or port changes (a camera that
// stays where it was is known by its settings only). Returns early once `cancelled` is set.
NetworkWriteResult WriteNetwork(IQvSdk& sdk, QV_HANDLE h, const QV_NETWORK_CFG& asked,
                                const LoginBuffers& probe, bool moved, const NetworkProbePlan& plan,
                                const CWorkQueue::CancelFlag& cancelled);

// Whether the settings a camera reports are those asked; the address fields under DHCP and the DNS
// servers under automatic DNS are the camera's own and not compared.
bool NetworkTaken(const QV_NETWORK_CFG& asked, const QV_NETWORK_CFG& reported);
