/*
 * Tests an account against a camera with one request and reduces the reply to a TWifiProbe. The
 * device type picks both the request and the classifier: body text decides for types 2 and 7, the
 * status line for 6 and 8.
 */
#include "finder/wifi_probe.h"

TWifiProbe ClassifyAliasProbe(const TCamGet& answer) {
    // A completed request is not enough: a body without lowercase "ok" counts as a refused
    // account.
    if (answer.ok)
        return answer.body.find("ok") != std::string::npos ? TWifiProbe::OpenDialog
                                                           : TWifiProbe::WrongAccount;
    return answer.error.find("Unauthorized") != std::string::npos ? TWifiProbe::WrongAccount
                                                                  : TWifiProbe::Unreachable;
}

// The HTTP version is part of each match, so "HTTP/1.1 200 OK" or an empty line gives Nothing.
TWifiProbe ClassifyRawProbe(const std::string& firstLine) {
    if (firstLine.find("HTTP/1.1 401 Unauthorized") != std::string::npos) return TWifiProbe::WrongAccount;
    if (firstLine.find("HTTP/1.0 200 OK") != std::string::npos) return TWifiProbe::OpenDialog;
    return TWifiProbe::Nothing;
}

TCamTarget WifiTarget(const TDevInfo& dev, const std::string& user, const std::string& password) {
    TCamTarget t;
    t.host = dev.szIP;
    t.port = dev.Port;
    size_t a = user.find_first_not_of(' ');
    // For " ab " a is 1 and the last non-blank is 2, so two characters are kept. An all-blank name
    // is handled apart because substr would throw on npos.
    t.user = a == std::string::npos ? std::string() : user.substr(a, user.find_last_not_of(' ') - a + 1);
    t.password = password;
    return t;
}

TWifiProbe RunWifiProbe(const TDevInfo& dev, const TCamTarget& target, const std::string& nameField,
                        const CWireText& wire, const TCamLimits& limits) {
    switch (dev.nDevType) {
        case 2:
        case 7: {
            auto path = dev.nDevType == 2 ? ClientPath(20, target, dev.szName)
                                          : ClientPath(21, target, wire.Encode(nameField));
            // No path means a value could not be sent; this returns before any request.
            if (!path) return TWifiProbe::Unreachable;
            return ClassifyAliasProbe(CamClientGet(target, *path, limits));
        }
        case 6:
            return ClassifyRawProbe(RunRawRequest(22, target, {}, limits).firstLine);
        case 8:
            return ClassifyRawProbe(RunRawRequest(23, target, {}, limits).firstLine);
        default:
            return TWifiProbe::Nothing;
    }
}
