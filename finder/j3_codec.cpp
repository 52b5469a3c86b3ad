/*
 * Writes and reads the header-style text messages of one device family. BuildJ3Commands compares
 * the wanted record with the old one and makes one command for each group of settings that
 * differs, each framed by Command. GetJ3Info goes the other way and fills a record from
 * "key=value" lines found by J3GetValue. Both directions use the same record fields for the same
 * settings, so a change in one mapping needs the same change in the other.
 */
#include "finder/j3_codec.h"

#include "finder/helpers.h"

namespace {

std::string Command(int cseq, const std::string& clientId, const std::string& user,
                    const std::string& password, const std::string& deviceId, const CWireText& wire,
                    const std::string& body, const std::string& uncounted) {
    // The body is encoded before the header is written because Content-Length must count the bytes
    // sent, and the code page can change the length. The uncounted text follows the body without
    // being part of that number.
    std::string b = wire.Encode(body);
    std::string head = "CMD * YMS/1.0\r\nCSeq:" + std::to_string(cseq) + "\r\nClient-ID:" + clientId +
                       "\r\nAccept-Type:text/YMP\r\nAuthorization:Basic " + user + ":" + password +
                       "\r\nDevice-ID:" + deviceId + "\r\nContent-Length:" + std::to_string(b.size()) +
                       "\r\n\r\n";
    return wire.Encode(head) + b + uncounted;
}

const char* OnOff(int v) {
    return v ? "on" : "off";
}

}  // namespace

std::string BuildJ3Search(const std::string& clientId) {
    return "SEARCH * YMS/1.0\r\nCSeq:1\r\nClient-ID:" + clientId +
           "\r\nAccept-Type:text/YMP\r\nContent-Length:0\r\n\r\n";
}

bool BuildJ3Commands(const TDevInfo& n, const TDevInfo& o, const std::string& clientId,
                     const std::string& user, const std::string& password, const CWireText& wire,
                     std::vector<std::string>* commands) {
    // Everything is checked before the first command is built, since a line break inside a value
    // would end its line and start another. On failure *commands stays as it was.
    for (const std::string* s :
         {&clientId, &user, &password, &n.szMultiIP, &n.szIP, &n.szSubMask, &n.szGateway, &n.szDnsServer,
          &n.szDnsServer2, &n.szMac, &n.szName, &n.szDDnsUser, &n.szDDnsPwd, &n.szDDnsServer})
        if (!IsSafeCommandText(*s)) return false;
    // One command carries the whole network group, so a change of any of these fields sends them
    // all again.
    bool netChanged = n.szIP != o.szIP || n.szSubMask != o.szSubMask || n.szGateway != o.szGateway ||
                      n.nCHCount != o.nCHCount || n.szDnsServer != o.szDnsServer ||
                      n.szDnsServer2 != o.szDnsServer2 || n.nLoginDDNSInterval != o.nLoginDDNSInterval ||
                      n.szMac != o.szMac;
    // Addresses are checked only when they will be sent; a new name or port does not depend on
    // them.
    if (netChanged && !HasValidSetAddresses(n)) return false;
    std::vector<std::string> out;
    // szMultiIP holds the Device-ID text here, as GetJ3Info stores it.
    const std::string& id = n.szMultiIP;
    if (netChanged)
        out.push_back(Command(2, clientId, user, password, id, wire,
                              "netconf set -ipaddr " + n.szIP + " -netmask " + n.szSubMask + " -gateway " +
                                  n.szGateway + " -dhcp " + OnOff(n.nCHCount) + " -fdnsip " + n.szDnsServer +
                                  " -sdnsip " + n.szDnsServer2 + " -dnsstat " +
                                  std::to_string(n.nLoginDDNSInterval) + " -hwaddr " + n.szMac + "\r\n\r\n",
                              ""));
    // The sequence number is fixed for each kind of command rather than counted up: a change of
    // the port alone still goes out as 3.
    if (n.Port != o.Port)
        out.push_back(Command(3, clientId, user, password, id, wire,
                              "httpport set -httpport " + std::to_string(n.Port) + "\r\n\r\n", ""));
    // Here the closing line breaks are left out of the length: the name "cam" gives the body
    // "dnameset set -name cam.", so Content-Length is 23 and four more bytes follow. The other
    // commands count theirs.
    if (n.szName != o.szName)
        out.push_back(Command(4, clientId, user, password, id, wire, "dnameset set -name " + n.szName + ".",
                              "\r\n\r\n"));
    if (n.szPPPoeUser != o.szPPPoeUser || n.nDDNSPort != o.nDDNSPort || n.szDDnsUser != o.szDDnsUser ||
        n.szDDnsPwd != o.szDDnsPwd || n.szDDnsServer != o.szDDnsServer)
        out.push_back(Command(5, clientId, n.szDDnsUser, n.szDDnsPwd, id, wire,
                              "ddnsset set -fenable on -fport " + std::to_string(n.nDDNSPort) + " -fuser " +
                                  n.szDDnsUser + " -fpasswd " + n.szDDnsPwd + " -fhost " + n.szDDnsServer +
                                  "\r\n\r\n",
                              ""));
    *commands = std::move(out);
    return true;
}

// Returns the value of the first line that starts with the key followed directly by "=", or an
// empty text. The key is case-sensitive, may bring its own "=", and must not be empty because
// key.back() is read.
std::string J3GetValue(std::string_view text, std::string_view key) {
    for (size_t pos = text.find(key); pos != std::string_view::npos; pos = text.find(key, pos + 1)) {
        // A match must begin a line: "IP=" inside "Client-IP=" is passed over and the search goes
        // on one character later.
        if (pos > 0 && text[pos - 1] != '\n' && text[pos - 1] != '\r') continue;
        size_t eq = key.back() == '=' ? pos + key.size() - 1 : pos + key.size();
        if (eq >= text.size() || text[eq] != '=') continue;
        size_t start = eq + 1;
        // The value runs to the next CR, or to the end of the text when none follows.
        size_t end = text.find('\r', start);
        std::string value(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (value.size() > 256) {
            // Steps back over UTF-8 continuation bytes so that no character is split: if a
            // two-byte character occupies 255 and 256, the cut moves to 255 and drops it whole.
            size_t cut = 256;
            while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
            value.resize(cut);
        }
        return value;
    }
    return {};
}

bool GetJ3Info(std::string_view text, const std::string& clientId, TDevInfo* rec) {
    // The answer must contain the client ID that BuildJ3Search sent. An empty ID is refused first,
    // as it would be found in any text.
    if (clientId.empty() || text.find("YMS/1.0 200 OK") == std::string_view::npos ||
        text.find(clientId) == std::string_view::npos)
        return false;
    TDevInfo r;
    r.szMultiIP = J3GetValue(text, "Device-ID");
    if (r.szMultiIP.empty()) return false;  // without its key the answer names no device
    r.szName = J3GetValue(text, "Device-Name");
    r.szAcc = J3GetValue(text, "Device-Model");
    r.szIP = J3GetValue(text, "IP=");
    r.szSubMask = J3GetValue(text, "MASK");
    r.szMac = J3GetValue(text, "MAC");
    r.szGateway = J3GetValue(text, "Gateway");
    r.Port = ParsePort(J3GetValue(text, "Http-Port"));
    r.szVersion = J3GetValue(text, "Software-Version");
    // nCHCount carries the DHCP switch and nLoginDDNSInterval the "Ddns" number, which
    // BuildJ3Commands sends back as -dhcp and -dnsstat. A missing or non-numeric value reads as 0.
    r.nCHCount = ParseDecimal(J3GetValue(text, "Dhcp"));
    r.IpAss = r.nCHCount != 0 ? 1 : 0;
    r.nLoginDDNSInterval = ParseDecimal(J3GetValue(text, "Ddns"));
    r.bDnsServerAuto = r.nLoginDDNSInterval == 1;
    r.szDnsServer = J3GetValue(text, "Fdns");
    r.szDnsServer2 = J3GetValue(text, "Sdns");
    r.szPPPoeUser = J3GetValue(text, "DDNS-Enable");
    r.szDDnsUser = J3GetValue(text, "DDNS-User");
    r.szDDnsPwd = J3GetValue(text, "DDNS-Passwd");
    r.szDDnsServer = J3GetValue(text, "DDNS-Host");
    r.nDDNSPort = ParseDecimal(J3GetValue(text, "DDNS-Port"));
    r.nDevType = finder_wire::kFamilyJ3;
    r.nDnsType = 1;
    r.nCnt = 8;
    *rec = std::move(r);
    return true;
}
