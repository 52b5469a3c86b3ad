#pragma once
// The network page's write. A camera told a new address or port restarts there, often before its answer
// is sent or after the SDK has stopped waiting for it. So when a write went out and no answer came, the
// job looks for the camera where it was asked to go, and where it was, before it calls the write failed;
// a write that never left is a plain failure. A camera is known by the MAC it reported before the write:
// another camera answering at the asked place is never taken for it.
#include <chrono>

#include "client/settings/param_sdk.h"
#include "client/settings/param_text.h"
#include "platform/background_work.h"

// How long the job keeps looking for a camera whose answer did not come (a camera may take its
// restart's time), and how long it waits between two rounds of logins.
// A camera still not found at the end is looked for further at the pace of the kept live connects
// (`keptPace` of the round; none: theirs).
struct NetworkProbePlan {
    std::chrono::milliseconds lookFor{90000};
    std::chrono::milliseconds between{1000};
    std::chrono::milliseconds (*keptPace)(int round) = nullptr;
};

// Where a look-up found the camera written.
enum class CameraFound {
    kNowhere,  // not found (or not looked for)
    kAsked,    // at the asked address and port
    kStayed,   // where it was (the device row's address), not at the asked place
    kOther,    // another camera answers at the asked place, and the one written is not where it was
};
struct CameraSearch {
    CameraFound found = CameraFound::kNowhere;
    // kStayed: it reports the settings asked all the same (it took them and cannot serve there).
    bool took = false;
    // Another camera (another MAC) answered at the asked place.
    bool otherThere = false;
};

// What the look-up searches for: any answer of the camera at the asked place (it said yes), or an answer
// there with the settings asked (its answer did not come).
enum class LookFor { kAnswer, kSettings };

// Looks for the camera written with `asked` (its mac field: the MAC read before the write; empty: any
// camera is taken for it, and an answer whose network block cannot be read counts as its) for at most
// plan.lookFor. `atAsked` logs in at the asked address and port, `atRow` where the device row points (an
// empty host: that place is not tried). `moved`: the asked place differs from where the camera was; a
// camera that stays is known by its settings only. Found where it was with the settings asked while
// another camera holds the asked place, it has stayed. Otherwise found there it may still be on its way
// (a camera that took the write, its yes received or lost, serves its old settings until it restarts):
// the look-up goes on, and it stayed only if it is still there at the end.
CameraSearch FindCamera(IQvSdk& sdk, const QV_NETWORK_CFG& asked, const LoginBuffers& atAsked,
                        const LoginBuffers& atRow, bool moved, LookFor what, const NetworkProbePlan& plan,
                        const CWorkQueue::CancelFlag& cancelled);

enum class NetworkWriteResult {
    kTaken,        // the camera said yes, or was found with the new settings
    kFailed,       // said no, the request never left, or found where it was without the new settings
    kUnconfirmed,  // sent, no answer, and not found: it may have taken them all the same
};

struct NetworkWriteOutcome {
    NetworkWriteResult result = NetworkWriteResult::kFailed;
    // Where the camera answers now. After a yes: kAsked when it stays where it was; kNowhere when it
    // was not found, or looked for once and not found in another camera's place.
    CameraSearch where;
};

// Writes `asked` through login `h`. `atAsked` and `atRow` as for FindCamera. `lookAfterYes`: a camera
// that said yes and moved is looked for until found (something waits to reach it); else it is looked for
// once, for another camera at the place asked. Returns early once `cancelled` is set.
NetworkWriteOutcome WriteNetwork(IQvSdk& sdk, QV_HANDLE h, const QV_NETWORK_CFG& asked,
                                 const LoginBuffers& atAsked, const LoginBuffers& atRow, bool moved,
                                 bool lookAfterYes, const NetworkProbePlan& plan,
                                 const CWorkQueue::CancelFlag& cancelled);

// Whether the settings a camera reports are those asked; the address fields under DHCP and the DNS
// servers under automatic DNS are the camera's own and not compared.
bool NetworkTaken(const QV_NETWORK_CFG& asked, const QV_NETWORK_CFG& reported);
// Whether `reported` comes from the camera whose MAC is `known` (an empty `known` proves nothing either
// way and matches).
bool SameCamera(const char (&known)[40], const char (&reported)[40]);
