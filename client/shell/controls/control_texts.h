#pragma once
// The few UI texts the controls show themselves ("OK", "Cancel", "Message", the week-day names) go
// through the client's language lookup, which the program installs at start-up; until then, and in
// tests, the English key is shown.
#include <QString>

using ControlTextLookup = QString (*)(const QString& english);

void SetControlTextLookup(ControlTextLookup lookup);
QString ControlText(const char* english);
