/*
 * Reads an INI section over settings that already hold usable values, with one small helper per
 * kind of value. The order of the reads matters in one place: DestHost also sets the J3 listening
 * group, which J3Group may then replace.
 */
#include "finder/finder_settings.h"

#include "finder/helpers.h"
#include "platform/profile.h"

namespace {
constexpr char kSection[] = "FINDER";

void Text(const CProfileFile& f, const char* key, std::string* out) {
    if (f.Has(kSection, key)) *out = f.GetString(kSection, key, *out);
}

void Port(const CProfileFile& f, const char* key, uint16_t* out, bool zeroAllowed = true) {
    if (!f.Has(kSection, key)) return;
    std::string v = f.GetString(kSection, key, "");
    int n = ParseDecimal(v, -1);
    // A value of 70000 is ignored, and so is 0 when zeroAllowed is false: a local port of 0 means
    // any free one, but a destination needs a real number.
    if (n > 0 && n <= 65535) *out = static_cast<uint16_t>(n);
    if (n == 0 && zeroAllowed) *out = 0;
}

void Number(const CProfileFile& f, const char* key, int* out, int low, int high) {
    if (!f.Has(kSection, key)) return;
    // The fallback low - 1 lies outside the range and so fails the test below, which keeps the old
    // value; for 1 to 600 it is 0.
    int n = ParseDecimal(f.GetString(kSection, key, ""), low - 1);
    if (n >= low && n <= high) *out = n;
}
}  // namespace

void LoadFinderSettings(const std::string& iniPath, TFinderSettings* s) {
    CProfileFile f(iniPath);
    Text(f, "CodePage", &s->codePage);
    std::string dest;
    Text(f, "DestHost", &dest);
    if (IsValidIPv4(dest)) {
        for (TUdpRoute* r : {&s->g, &s->g2, &s->j3, &s->j6, &s->j7}) r->destHost = dest;
        s->j3ListenGroup = dest;
    }
    Port(f, "GPort", &s->g.destPort, false);
    Port(f, "GLocalPort", &s->g.localPort);
    Port(f, "G2Port", &s->g2.destPort, false);
    Port(f, "G2LocalPort", &s->g2.localPort);
    Port(f, "G2ReplyPort", &s->g2ReplyPort);
    Port(f, "J3Port", &s->j3.destPort, false);
    Port(f, "J3LocalPort", &s->j3.localPort);
    Port(f, "J3ListenPort", &s->j3ListenPort);
    std::string group;
    Text(f, "J3Group", &group);
    // Changes only the group listened to; j3.destHost stays as it was.
    if (IsValidIPv4(group)) s->j3ListenGroup = group;
    Port(f, "J6Port", &s->j6.destPort, false);
    Port(f, "J6LocalPort", &s->j6.localPort);
    Port(f, "J7Port", &s->j7.destPort, false);
    Port(f, "J7LocalPort", &s->j7.localPort);
    Number(f, "SetAnswerSeconds", &s->setAnswerSeconds, 1, 600);
    Port(f, "DdnsPort", &s->ddnsPort, false);
    Text(f, "DdnsProxy", &s->ddnsProxy);
    Text(f, "DdnsDomain", &s->ddnsDomain);
    Text(f, "DefaultDevicePassword", &s->defaultDevicePassword);
    Text(f, "WifiFallbackSsid", &s->wifiFallbackSsid);
    Text(f, "WifiFallbackKey", &s->wifiFallbackKey);
    Number(f, "ReachTimeoutMs", &s->reachTimeoutMs, 100, 600000);
    Number(f, "DdnsTimeoutMs", &s->ddnsTimeoutMs, 100, 600000);
    Number(f, "OuterTimeoutMs", &s->outerTimeoutMs, 100, 600000);
}
