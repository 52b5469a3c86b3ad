#pragma once
// The finder's device record: one per camera found, one heap copy per list row.
// Texts are UTF-8 inside the program; the family codecs convert them to and from the wire code page.
#include <cstdint>
#include <string>

#include "finder/discovery_defaults.h"

struct TDevInfo {
    int32_t nVer = 0;
    int32_t nDevType = 0;
    std::string szMac;
    std::string szFmtMac;
    std::string szSN;
    std::string szName;
    std::string szVersion;
    std::string szIP;
    std::string szSubMask;
    std::string szGateway;
    std::string szMultiIP;
    bool bDnsServerAuto = false;
    std::string szDnsServer;
    std::string szDnsServer2;
    uint16_t Port = 0;
    uint16_t DataPort = 0;
    uint16_t MultiPort = 0;
    uint8_t IpAss = 0;  // 1 DHCP, 0 fixed, 2 not reported
    std::string szDDnsUser;
    std::string szDDnsPwd;
    std::string szDDnsServer;
    std::string szDDnsHost;
    int32_t nDDNSPort = 0;
    int32_t nLoginDDNSInterval = 0;
    int32_t nDnsType = 0;
    int32_t nBaud = 0;
    int32_t nResolution = 0;
    int32_t nOutdoorMode = 0;
    std::string szPPPoeUser;
    std::string szPPPoePwd;
    std::string szAcc;
    std::string szPwd;
    int32_t nCHCount = 0;
    int32_t nCnt = 0;  // remaining life of the list row, in search-timer ticks
    void* pData = nullptr;
};
using PTDevInfo = TDevInfo*;

// The addresses a network set sends: IP and mask must be IPv4 texts, gateway and DNS servers may
// also be empty.
bool HasValidSetAddresses(const TDevInfo& rec);

// The caption of a family's list rows ("G", "J7", "J3", "N6", "G2"); empty for other codes.
const char* FamilyCaption(int devType);
