/*
 * Each function runs one dialog's load, scan or apply as a fixed sequence of blocking camera
 * requests and folds the replies into a TWifiAnswer. A scan with a separate start request reads
 * the list only after that start was accepted. An apply that has a restart sends it only after the
 * camera took the settings. Nothing is kept between calls, so a failed sequence is simply run
 * again from its first request.
 */
#include "finder/wifi_ops.h"

#include "finder/cam_answers.h"
#include "finder/cancel_flag.h"

namespace {

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

TWifiAnswer Fail(TWifiOutcome o, std::string error) {
    TWifiAnswer a;
    a.outcome = o;
    a.error = std::move(error);
    return a;
}

// The account refusal is recognised only by "Unauthorized" in the error text; every other failed
// request becomes Failed.
TWifiAnswer FromGet(const TCamGet& g) {
    if (!g.ok)
        return Fail(Contains(g.error, "Unauthorized") ? TWifiOutcome::WrongAccount : TWifiOutcome::Failed,
                    g.error);
    TWifiAnswer a;
    a.outcome = TWifiOutcome::Done;
    a.text = g.body;
    return a;
}

}  // namespace

TWifiAnswer LoadGWifi(const TCamTarget& t, bool j6, const TCamLimits& limits) {
    if (j6) {
        TRawAnswer r = RunRawRequest(2, t, {}, limits);
        if (!r.statusOk) return Fail(TWifiOutcome::WrongAccount, r.firstLine);
        TWifiAnswer a;
        a.outcome = TWifiOutcome::Done;
        a.text = r.body;
        return a;
    }
    auto path = ClientPath(1, t);
    if (!path) return Fail(TWifiOutcome::Refused, "");
    TWifiAnswer a = FromGet(CamClientGet(t, *path, limits));
    // WrongAccount passes through unchanged, and a.error keeps the cause although the outcome now
    // reads Done.
    if (a.outcome == TWifiOutcome::Failed) a.outcome = TWifiOutcome::Done;  // loads as an empty answer
    return a;
}

TWifiAnswer ScanGWifi(const TCamTarget& t, bool j6, const TCamLimits& limits) {
    if (j6) {
        if (!RunRawRequest(5, t, {}, limits).statusOk) return Fail(TWifiOutcome::Failed, "scan not started");
        return FromGet(CamClientGet(t, *ClientPath(6, t), limits));
    }
    // Both paths are built before the first request, so Refused means that not even the scan start
    // went out.
    auto start = ClientPath(3, t), result = ClientPath(4, t);
    if (!start || !result) return Fail(TWifiOutcome::Refused, "");
    TWifiAnswer a = FromGet(CamClientGet(t, *start, limits));
    if (a.outcome != TWifiOutcome::Done) return a;
    if (!Contains(a.text, "ok")) return Fail(TWifiOutcome::Failed, "scan not started");
    return FromGet(CamClientGet(t, *result, limits));
}

TWifiAnswer ApplyGWifi(const TCamTarget& t, bool j6, const std::string& setPath, const TCamLimits& limits) {
    // The restart path comes first: if it were refused after the set request, the camera would
    // hold new settings without a restart.
    auto restart = ClientPath(j6 ? 10 : 9, t);
    if (!restart) return Fail(TWifiOutcome::Refused, "");
    // Stays in scope across both requests, so a stop arriving after the set request cannot drop
    // the restart.
    CFinishOnceSent finish;
    TWifiAnswer a = FromGet(CamClientGet(t, setPath, limits));
    if (a.outcome != TWifiOutcome::Done) return a;
    if (!Contains(a.text, "ok")) return Fail(TWifiOutcome::Failed, "not accepted");
    CamClientGet(t, *restart, limits);
    return a;
}

TWifiAnswer LoadJ3Wifi(const TCamTarget& t, const TCamLimits& limits) {
    TWifiAnswer a;
    TRawAnswer onOff = RunRawRequest(11, t, {}, limits);
    // A failed on/off request leaves wifiOn at -1 and does not fail the load; the outcome rests on
    // the attribute request alone.
    if (onOff.statusOk) a.wifiOn = onOff.body.find('1') != std::string::npos ? 1 : 0;
    TRawAnswer attr = RunRawRequest(12, t, {}, limits);
    a.outcome = attr.statusOk ? TWifiOutcome::Done : TWifiOutcome::Failed;
    a.text = attr.body;
    return a;
}

TWifiAnswer ScanJ3Wifi(const TCamTarget& t, const TCamLimits& limits) {
    TRawAnswer r = RunRawRequest(13, t, {}, limits);
    TWifiAnswer a;
    // The status is not consulted: a reply with any first line or body counts as Done, and only
    // complete silence is Failed.
    a.outcome = r.firstLine.empty() && r.body.empty() ? TWifiOutcome::Failed : TWifiOutcome::Done;
    a.text = r.body;
    return a;
}

TWifiAnswer ApplyJ3Wifi(const TCamTarget& t, const std::string& setPath, const TCamLimits& limits) {
    CFinishOnceSent finish;
    TRawAnswer r = RunRawRequest(14, t, setPath, limits);
    if (!r.statusOk) {
        // A "Success"-less answer, or the camera's refusal of the account.
        bool refused = Contains(r.firstLine, "HTTP/1.0 200 OK") || Contains(r.firstLine, " 401 ");
        // A first line "HTTP/1.0 200 OK" lands here when the success mark is absent, and gives
        // WrongAccount. The error carries the body, not the first line as in the G2 functions.
        return Fail(refused ? TWifiOutcome::WrongAccount : TWifiOutcome::Failed, r.body);
    }
    RunRawRequest(15, t, {}, limits);
    TWifiAnswer a;
    a.outcome = TWifiOutcome::Done;
    return a;
}

TWifiAnswer LoadG2Wifi(const TCamTarget& t, std::map<std::string, std::string>* fields,
                       const TCamLimits& limits) {
    TRawAnswer r = RunRawRequest(16, t, {}, limits);
    if (!r.statusOk) return Fail(TWifiOutcome::Failed, r.firstLine);
    // The settings go to the caller's map, so text stays empty on success.
    TXmlRead x = ReadG2Settings(r.body, fields);
    if (!x.ok) return Fail(TWifiOutcome::Failed, x.error);
    TWifiAnswer a;
    a.outcome = TWifiOutcome::Done;
    return a;
}

TWifiAnswer ScanG2Wifi(const TCamTarget& t, const TCamLimits& limits) {
    if (!RunRawRequest(17, t, {}, limits).statusOk) return Fail(TWifiOutcome::Failed, "scan not started");
    TRawAnswer r = RunRawRequest(18, t, {}, limits);
    if (!r.statusOk) return Fail(TWifiOutcome::Failed, r.firstLine);
    TWifiAnswer a;
    // The reader writes straight into a.text; on a parse error that answer is dropped and a fresh
    // one carries the error.
    TXmlRead x = ReadG2AccessPoints(r.body, &a.text);
    if (!x.ok) return Fail(TWifiOutcome::Failed, x.error);
    a.outcome = TWifiOutcome::Done;
    return a;
}

TWifiAnswer ApplyG2Wifi(const TCamTarget& t, const std::string& setPath, const TCamLimits& limits) {
    CFinishOnceSent finish;  // no restart follows; the answer is read to its end all the same
    TRawAnswer r = RunRawRequest(19, t, setPath, limits);
    // The braces fill outcome, text, error and wifiOn by position, so reordering the fields of
    // TWifiAnswer changes this line's meaning.
    return r.statusOk ? TWifiAnswer{TWifiOutcome::Done, {}, {}, -1} : Fail(TWifiOutcome::Failed, r.firstLine);
}
