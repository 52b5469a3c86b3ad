/*
 * Writes the J7 search and setip texts and reads the replies. A reply is cut up by SplitLines and
 * then searched once per key by J7GetValue, so its keys may come in any order. BuildJ7SetIP checks
 * its values first, then builds the body, and puts the header in front last because that needs the
 * body's final size.
 */
#include "finder/j7_codec.h"

#include "finder/helpers.h"
#include "finder/wire_text.h"

namespace {
// Control characters count as blank too. Without the cast, bytes from 0x80 up could be negative
// and would be trimmed off the ends of a name.
bool Blank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}
}  // namespace

std::string BuildJ7Search() {
    return "SEARCH * CTP/1.0\r\nFrom:0.0.0.0\r\n";
}

bool BuildJ7SetIP(const TDevInfo& n, const std::string& interfaceIP, const std::string& password,
                  std::string* command) {
    // Each text placed in the body is checked, as a line end inside a name could start another
    // "-key" line. The port and the DHCP flag are made from numbers and need no check.
    for (const std::string* s : {&n.szSN, &interfaceIP, &password, &n.szIP, &n.szSubMask, &n.szGateway,
                                 &n.szName, &n.szDnsServer, &n.szDnsServer2, &n.szMac})
        if (!IsSafeCommandText(*s)) return false;
    if (!IsValidIPv4(interfaceIP) || !HasValidSetAddresses(n)) return false;
    // Some keys differ from those in a reply: the gateway is sent as "defgw" but read as "gw", and
    // the port is sent as "port" but read as "portctp".
    std::string body = "-sn " + n.szSN + "\r\n-interface " + interfaceIP + "\r\n-pswd " + password +
                       "\r\n-dhcpen " + (n.IpAss == 1 ? "1" : "0") + "\r\n-ip " + n.szIP + "\r\n-netmask " +
                       n.szSubMask + "\r\n-defgw " + n.szGateway + "\r\n-name " + n.szName + "\r\n-mdns " +
                       n.szDnsServer + "\r\n-sdns " + n.szDnsServer2 + "\r\n-mac " + n.szMac + "\r\n-port " +
                       std::to_string(n.Port) + "\r\n\r\n";
    // The conversion comes before the size is taken, so Content-Length counts the bytes that are
    // really sent, including the closing empty line.
    body = ToAscii7(body);
    *command = "CMD setip CTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return true;
}

// CR, LF and CR LF each end one line, and empty lines are kept: "a\r\n\r\nb" gives "a", "" and
// "b". A line end at the very end of the text adds no empty line after it.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// Later matches overwrite earlier ones, even with nothing: "-name x" followed by a bare "-name"
// gives an empty value.
std::string J7GetValue(const std::vector<std::string>& lines, std::string_view key) {
    std::string value;
    for (const std::string& line : lines) {
        if (line.size() < key.size() + 1 || line[0] != '-' || line.compare(1, key.size(), key) != 0) continue;
        // The key must be followed by a space or the end of the line. Otherwise the key "ddn"
        // would also match "-ddnsuser bob" and take its value.
        if (line.size() > key.size() + 1 && line[key.size() + 1] != ' ') continue;
        size_t b = key.size() + 1, e = line.size();
        while (b < e && Blank(line[b])) ++b;
        while (e > b && Blank(line[e - 1])) --e;
        value = line.substr(b, e - b);
    }
    return value;
}

bool GetJ7Info(std::string_view text, TDevInfo* rec) {
    if (text.find("REPLY * CTP/1.0") == std::string_view::npos) return false;
    std::vector<std::string> lines = SplitLines(text);
    TDevInfo r;
    r.szName = J7GetValue(lines, "name");
    r.szSN = J7GetValue(lines, "sn");
    int port = ParseDecimal(J7GetValue(lines, "portctp"), 8001);
    // Checking the range before the cast keeps a number from wrapping: 70000 becomes 8001, not
    // 4464.
    r.Port = port >= 0 && port <= 65535 ? static_cast<uint16_t>(port) : 8001;
    r.szIP = J7GetValue(lines, "ip");
    r.szSubMask = J7GetValue(lines, "netmask");
    r.szDnsServer = J7GetValue(lines, "mdns");
    r.szDnsServer2 = J7GetValue(lines, "sdns");
    r.szGateway = J7GetValue(lines, "gw");
    r.IpAss = static_cast<uint8_t>(ParseDecimal(J7GetValue(lines, "dhcpen")) & 0xFF);
    r.szVersion = J7GetValue(lines, "version");
    r.szMac = J7GetValue(lines, "mac");
    r.szDDnsUser = J7GetValue(lines, "ddnsuser");
    r.szDDnsPwd = J7GetValue(lines, "ddnspswd");
    r.szDDnsServer = J7GetValue(lines, "ddn");
    if (r.szMac.empty()) return false;  // the row key
    r.nDevType = finder_wire::kFamilyJ7;
    r.nCnt = 5;
    *rec = std::move(r);
    return true;
}

// Both outcomes give true, so true means that the device answered, not that it took the change.
bool IsJ7Status(std::string_view text) {
    return text.find("CTP/1.0 200 OK") != std::string_view::npos ||
           text.find("CTP/1.0 401 Unauthorized") != std::string_view::npos;
}
