/*
 * Builds the comma-separated requests for G2 cameras and reads their answers. A network change
 * takes two requests, one to authorise and one to set, which BuildG2Update makes together from the
 * same input. SplitCommaText cuts an answer into the kind of item list that GetG2Info and
 * IsG2AuthSuccess take, and these two tell the answers apart by the first two items.
 */
#include "finder/g2_codec.h"

#include "finder/helpers.h"

std::string BuildG2Search() {
    return "TARVIKQUERY,0";
}

std::string ScramblePwd(std::string_view password, std::string_view key) {
    std::string out(password);
    if (key.empty()) return out;
    // XOR undoes itself, so a second call with the same key restores the text. The key repeats:
    // with 8 bytes, character 9 uses key byte 1, both counted from 0.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ key[i % key.size()]);
    return out;
}

bool BuildG2Update(const TDevInfo& newRec, const TDevInfo& oldRec, const std::string& user,
                   const std::string& password, std::string_view key, const CWireText& wire,
                   std::string* authRequest, std::string* setRequest) {
    // Every text placed in the requests is checked before either is built, so a false result
    // leaves both outputs untouched.
    for (const std::string* s :
         {&newRec.szMac, &oldRec.szMac, &newRec.szName, &user, &password, &newRec.szIP, &newRec.szSubMask,
          &newRec.szGateway, &newRec.szDnsServer, &newRec.szDnsServer2})
        if (!IsSafeCommandText(*s, true)) return false;
    if (!HasValidSetAddresses(newRec)) return false;
    *authRequest = wire.Encode("TARVIKQUERY,3," + newRec.szMac + "," + newRec.szName + "," + user + ",") +
                   ScramblePwd(wire.Encode(password), key);
    *setRequest = wire.Encode("TARVIKQUERY,9," + oldRec.szMac + "," + newRec.szMac + "," + newRec.szIP + ":" +
                              std::to_string(newRec.Port) + "," + newRec.szSubMask + "," + newRec.szGateway +
                              "," + newRec.szName + ",null,null," + newRec.szDnsServer + "," +
                              newRec.szDnsServer2 + "," + user + "," + password + ",");
    return true;
}

std::vector<std::string> SplitCommaText(std::string_view text) {
    // The cast matters where char is signed: UTF-8 bytes above 127 would be negative there and
    // pass for blanks.
    auto blank = [](char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; };
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    std::vector<std::string> items;
    size_t p = 0, n = text.size();
    while (p < n && blank(text[p])) ++p;
    // Blanks separate items as commas do, so an unquoted name of two words fills two items. Inside
    // quotes blanks are kept and a doubled quote stands for one: a "b ""c""", gives a, then b "c",
    // then an empty item for the closing comma.
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            size_t start = p;
            while (p<n&& static_cast<unsigned char>(text[p])> ' ' && text[p] != ',') ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        while (p < n && blank(text[p])) ++p;
        if (p < n && text[p] == ',') {
            if (p + 1 == n) items.emplace_back();
            do ++p;
            while (p < n && blank(text[p]));
        }
    }
    return items;
}

bool GetG2Info(const std::vector<std::string>& items, TDevInfo* rec) {
    // Item 16 is the last one read below, so 17 is the smallest count that keeps the indexing in
    // bounds.
    if (items.size() < 17 || items[0] != "TARVIKREPLY" || items[1] != "0") return false;
    TDevInfo r;
    r.nVer = 0;
    r.nDevType = finder_wire::kFamilyG2;
    r.szMac = items[2];
    // Without a colon the address stays empty and the port 0, and the record is still accepted.
    size_t colon = items[3].find(':');
    if (colon != std::string::npos) {
        r.szIP = items[3].substr(0, colon);
        r.Port = ParsePort(std::string_view(items[3]).substr(colon + 1));
    }
    r.szSubMask = items[4];
    r.szGateway = items[5];
    r.szName = items[6];
    r.szDnsServer = items[9];
    r.szDnsServer2 = items[10];
    r.szDDnsServer = items[12];
    r.szDDnsUser = items[14] == "NULL" ? "" : items[14];
    r.szDDnsPwd = items[15] == "NULL" ? "" : items[15];
    r.szVersion = items[16];
    r.nCnt = 10;
    *rec = std::move(r);
    return true;
}

bool IsG2AuthSuccess(const std::vector<std::string>& items) {
    // The 3 matches the number in the authorisation request; a search answer carries 0.
    if (items.size() < 2 || items[0] != "TARVIKREPLY" || items[1] != "3") return false;
    // Cameras word it differently ("success", "set success", "success:00:11..."); a refusal that
    // merely contains the word ("unsuccessful") is still a refusal.
    for (size_t i = 2; i < items.size(); ++i)
        if (items[i].find("success") != std::string::npos && items[i].find("unsuccess") == std::string::npos)
            return true;
    return false;
}
