#pragma once
// The account check before a WiFi dialog opens: G and J6 re-send their alias, J3 and G2 ask for a
// page that needs the account.
#include <string>

#include "finder/cam_http.h"
#include "finder/dev_info.h"
#include "finder/wire_text.h"

enum class TWifiProbe {
    OpenDialog,
    WrongAccount,  // the account was refused
    Unreachable,   // a G or J6 probe that failed for another reason
    Nothing        // a J3 or G2 answer of another kind: no dialog, no message
};

TWifiProbe ClassifyAliasProbe(const TCamGet& answer);
TWifiProbe ClassifyRawProbe(const std::string& firstLine);

// The account as the dialogs and probes use it: the user trimmed of outer blanks, the password as typed.
TCamTarget WifiTarget(const TDevInfo& dev, const std::string& user, const std::string& password);

// Runs the family's probe (blocking). G sends its recorded name as UTF-8 (G names are UTF-8), J6
// the name field in the wire code page. Families without WiFi tools give Nothing.
TWifiProbe RunWifiProbe(const TDevInfo& dev, const TCamTarget& target, const std::string& nameField,
                        const CWireText& wire, const TCamLimits& limits = {});
