// The plain models of the finder's windows: addresses, the details pane, collecting the page,
// Auto Config, validation and the caption tables.
#include <gtest/gtest.h>

#include "finder/dev_info.h"
#include "finder/discovery_defaults.h"
#include "finder/ui/captions.h"
#include "finder/ui/device_apply.h"
#include "finder/ui/finder_pane.h"

using namespace finder_wire;

TEST(SuggestAddress, PcNetworkPartWithDeviceHostPart) {
    struct Case {
        const char *dev, *devMask, *devGw, *pc, *pcMask, *pcGw;
        bool ok;
        const char *ip, *mask, *gw;
    } cases[] = {
        {"192.168.0.77", "255.255.255.0", "192.168.0.1", "192.168.1.20", "255.255.255.0", "192.168.1.1", true,
         "192.168.1.77", "255.255.255.0", "192.168.1.1"},
        {"192.168.0.77", "255.255.255.0", "192.168.0.1", "10.1.5.3", "255.255.255.0", "10.1.5.1", true,
         "10.1.5.77", "255.255.255.0", "10.1.5.1"},
        // The gateway already inside the new subnet stays, with the device's mask.
        {"127.0.0.11", "255.0.0.0", "127.0.0.1", "127.0.9.1", "255.255.255.0", "", true, "127.0.9.11",
         "255.0.0.0", "127.0.0.1"},
        {"10.0.3.200", "255.255.0.0", "10.0.0.1", "172.16.5.9", "255.255.0.0", "172.16.0.1", true,
         "172.16.3.200", "255.255.0.0", "172.16.0.1"},
        // Never the PC's own, the network or the broadcast address.
        {"192.168.0.20", "255.255.255.0", "", "192.168.1.20", "255.255.255.0", "", false, "", "", ""},
        {"192.168.0.0", "255.255.255.0", "", "192.168.1.20", "255.255.255.0", "", false, "", "", ""},
        {"192.168.0.255", "255.255.255.0", "", "192.168.1.20", "255.255.255.0", "", false, "", "", ""},
        {"bad", "255.255.255.0", "", "192.168.1.20", "255.255.255.0", "", false, "", "", ""},
        // No PC mask: a /24 is assumed.
        {"192.168.0.77", "255.255.255.0", "192.168.0.1", "10.1.5.3", "", "10.1.5.1", true, "10.1.5.77",
         "255.255.255.0", "10.1.5.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dev) + " / " + c.pc);
        TSuggestion s = SuggestAddress(c.dev, c.devMask, c.devGw, c.pc, c.pcMask, c.pcGw);
        EXPECT_EQ(s.ok, c.ok);
        // Refused rows have no expected address, so the outcome is the only thing they compare.
        if (!c.ok) continue;
        EXPECT_EQ(s.ip, c.ip);
        EXPECT_EQ(s.mask, c.mask);
        EXPECT_EQ(s.gateway, c.gw);
    }
}

TEST(AutoConfig, AddressRuleAndRefusals) {
    // The first three numbers come from the PC and the last from the page, whatever the masks say:
    // 10.1.2 and 57 make 10.1.2.57.
    EXPECT_EQ(AutoConfigAddress("10.1.2.3", "192.168.1.57").value_or("-"), "10.1.2.57");
    // Either argument with fewer than four parts yields no value, so a half typed address can't
    // produce a mixed one.
    EXPECT_FALSE(AutoConfigAddress("10.1.2", "192.168.1.57"));
    EXPECT_FALSE(AutoConfigAddress("10.1.2.3", "192.168"));
    EXPECT_FALSE(AutoConfigAddress("", ""));

    // The order is address, mask, gateway, first DNS, second DNS, as the expectations below show.
    TPcValues pc{"10.1.2.3", "255.255.255.0", "10.1.2.1", "10.1.2.53", "10.1.2.54"};
    TPageValues page;
    // Item 2 is the fixed address; Auto Config on J3 and J7 depends on it.
    page.netType = 2;
    page.ip = "192.168.1.57";
    EXPECT_EQ(CheckAutoConfig(kFamilyJ3, page), TAutoConfig::Ok);
    // The page is rewritten in place, so an ASSERT guards the field checks: after a refusal they
    // would only compare leftovers.
    ASSERT_EQ(AutoConfigPage(page, pc), TAutoConfig::Ok);
    EXPECT_EQ(page.ip, "10.1.2.57");
    EXPECT_EQ(page.mask, "255.255.255.0");
    EXPECT_EQ(page.gateway, "10.1.2.1");
    EXPECT_EQ(page.dns1, "10.1.2.53");
    EXPECT_EQ(page.dns2, "10.1.2.54");

    // No PC DNS with rbfix: the gateway in both fields; with rbauto the DNS fields stay.
    TPageValues p2;
    p2.ip = "1.2.3.4";
    p2.dns1 = "9.9.9.9";
    pc.dns1 = " ";
    AutoConfigPage(p2, pc);
    EXPECT_EQ(p2.dns1, "10.1.2.1");
    EXPECT_EQ(p2.dns2, "10.1.2.1");
    TPageValues p3;
    p3.ip = "1.2.3.4";
    p3.rbauto = true;
    p3.dns1 = "9.9.9.9";
    AutoConfigPage(p3, pc);
    EXPECT_EQ(p3.dns1, "9.9.9.9");

    // Item 1 is Dynamic IP. J7 refuses it, while the same page passes for G2, so the mode is
    // looked at per family.
    TPageValues dyn;
    dyn.netType = 1;
    EXPECT_EQ(CheckAutoConfig(kFamilyJ7, dyn), TAutoConfig::NotFixedIP);
    EXPECT_EQ(CheckAutoConfig(kFamilyG2, dyn), TAutoConfig::Ok);  // G2 has no mode box
    // AutoConfigPage reports a three-part page address itself, without CheckAutoConfig having run
    // first.
    TPageValues shortIp;
    shortIp.ip = "192.168.1";
    EXPECT_EQ(AutoConfigPage(shortIp, {"10.1.2.3", "", "", "", ""}), TAutoConfig::BadAddress);
}

// Name and port are trimmed on their way into the record, while the addresses keep their blanks.
// The selected mode is stored per family: item 2 becomes IpAss 0 on J3 but 1 on G, and nCHCount is
// 1 only in the J3 Dynamic row.
TEST(CollectDeviceParams, PageIntoRecordPerFamily) {
    TPageValues page;
    page.name = "  Gate  ";
    page.port = " 8081 ";
    page.ip = "10.0.0.5 ";
    page.mask = "255.0.0.0";
    page.gateway = "10.0.0.1";
    page.dns1 = "10.0.0.2";
    page.rbauto = true;
    struct Case {
        int family;
        int netType;
        uint8_t ipAssBefore;
        uint8_t ipAss;
        int chCount;
    } cases[] = {
        {kFamilyJ3, 1, 0, 1, 1},  {kFamilyJ3, 2, 1, 0, 0}, {kFamilyJ6, 0, 1, 0, 0},
        {kFamilyJ7, 1, 0, 1, 0},  {kFamilyG, 0, 0, 2, 0},  {kFamilyG, 1, 0, 1, 0},
        {kFamilyG, 2, 1, 1, 0},   {kFamilyG, -1, 2, 2, 0},  // no item: the unreported mode stays
        {kFamilyG2, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + "/" + std::to_string(c.netType));
        TDevInfo rec;
        rec.nDevType = c.family;
        // The earlier mode is set per row so that a write can be told from a value left alone: J3
        // item 2 has to turn 1 into 0, while G with no item has to keep its 2.
        rec.IpAss = c.ipAssBefore;
        // Each row needs its own copy, because collecting also writes to the page: for G2 an empty
        // second DNS turns into a single blank in both page and record.
        TPageValues p = page;
        p.netType = c.netType;
        ASSERT_EQ(CollectDeviceParams(p, &rec), TCollect::Ok);
        EXPECT_EQ(rec.szName, "Gate");
        EXPECT_EQ(rec.Port, 8081);
        EXPECT_EQ(rec.IpAss, c.ipAss);
        EXPECT_EQ(rec.nCHCount, c.chCount);
        EXPECT_EQ(rec.szIP, "10.0.0.5 ");  // addresses as typed
        EXPECT_TRUE(rec.bDnsServerAuto);
        EXPECT_EQ(rec.szDnsServer2, c.family == kFamilyG2 ? " " : "");
        EXPECT_EQ(p.dns2, c.family == kFamilyG2 ? " " : "");
    }
    TDevInfo rec;
    rec.szName = "keep";
    TPageValues empty = page;
    // A port made of blanks is empty after trimming. The refusal has to come before the record is
    // touched, otherwise its name would already read "Gate" instead of "keep".
    empty.port = "  ";
    EXPECT_EQ(CollectDeviceParams(empty, &rec), TCollect::NoPort);
    EXPECT_EQ(rec.szName, "keep");
}

namespace {
// A valid record with port 80, which the pane's inner address leaves out, and no second DNS. Tests
// change single fields of it, so a new default here shifts expectations in several of them.
TDevInfo Dev(int family, uint8_t ipAss) {
    TDevInfo r;
    r.nDevType = family;
    r.IpAss = ipAss;
    r.szName = "cam";
    r.szIP = "192.168.1.9";
    r.szSubMask = "255.255.255.0";
    r.szGateway = "192.168.1.1";
    r.szDnsServer = "192.168.1.2";
    r.Port = 80;
    r.szMac = "00 11";
    return r;
}
}  // namespace

// Each call builds the new pane state from the record and the previous state, so flags left by an
// earlier row could leak into the next one. The cases therefore chain states of different
// families. The third argument tells whether a PC address is known, the fourth is the domain used
// when the DDNS server gives none.
TEST(ShowSelectedDevice, SelectionStates) {
    TPaneState start;
    // None selected: everything disabled, the addresses read 0.0.0.0.
    TPaneState none = ShowSelectedDevice(nullptr, start, true, "d.test");
    EXPECT_FALSE(none.pagesEnabled);
    EXPECT_FALSE(none.applyEnabled);
    EXPECT_FALSE(none.fillEnabled);
    EXPECT_EQ(none.ip, "0.0.0.0");
    EXPECT_EQ(none.dns2, "0.0.0.0");
    EXPECT_EQ(none.name, "");

    // G2 hides the mode box and the radios; J3 afterwards shows them again.
    TDevInfo g2 = Dev(kFamilyG2, 0);
    TPaneState a = ShowSelectedDevice(&g2, start, true, "d.test");
    EXPECT_FALSE(a.netTypeVisible);
    EXPECT_FALSE(a.radiosVisible);
    EXPECT_TRUE(a.addrEnabled);
    TDevInfo j3 = Dev(kFamilyJ3, 0);
    // The state after G2 goes in as the previous one, so the hidden mode box and radios have to be
    // switched on again explicitly.
    TPaneState b = ShowSelectedDevice(&j3, a, true, "d.test");
    EXPECT_TRUE(b.netTypeVisible);
    EXPECT_TRUE(b.radiosVisible);
    // IpAss 0 on J3 selects item 2, the reverse of what CollectDeviceParams stores for that item.
    EXPECT_EQ(b.netType, 2);

    // Dynamic IP on J3, J6 and J7 greys the addresses and checks Auto, whatever came before.
    for (int f : {kFamilyJ3, kFamilyJ6, kFamilyJ7}) {
        SCOPED_TRACE(f);
        TDevInfo d = Dev(f, 1);
        // The same count that CollectDeviceParams stores for a J3 page in Dynamic mode.
        d.nCHCount = 1;
        d.szPPPoeUser = std::string(1, '\x01');
        // The three predecessors are a fresh pane, a fixed J3 row with everything enabled and a G2
        // row with its controls hidden.
        for (const TPaneState& before : {start, b, a}) {
            TPaneState s = ShowSelectedDevice(&d, before, true, "d.test");
            EXPECT_EQ(s.netType, 1);
            EXPECT_FALSE(s.addrEnabled);
            EXPECT_FALSE(s.rbfixChecked);
            EXPECT_FALSE(s.dnsEnabled);
        }
    }
    // On G and G2 rows the address fields stay enabled, also after a Dynamic row.
    TDevInfo j7dyn = Dev(kFamilyJ7, 1);
    // This state has its address fields greyed, which makes it the hard predecessor for the G and
    // G2 rows below.
    TPaneState dyn = ShowSelectedDevice(&j7dyn, start, true, "d.test");
    for (int f : {kFamilyG, kFamilyG2}) {
        TDevInfo d = Dev(f, 1);
        EXPECT_TRUE(ShowSelectedDevice(&d, dyn, true, "d.test").addrEnabled) << f;
    }
    // A G row whose mode was not reported chooses no item.
    TDevInfo g = Dev(kFamilyG, 2);
    TPaneState gs = ShowSelectedDevice(&g, dyn, true, "d.test");
    // IpAss 2 shows as no item, and collecting a G page with no item leaves the 2 in place, so
    // showing and applying a row doesn't invent a mode.
    EXPECT_EQ(gs.netType, -1);
    EXPECT_TRUE(gs.nameReadOnly);
    EXPECT_FALSE(gs.radiosVisible);
    EXPECT_FALSE(gs.dns2Enabled);
    // The blank in the record's "00 11" is shown as a zero.
    EXPECT_EQ(gs.mac, "00011");
    EXPECT_FALSE(ShowSelectedDevice(&g, dyn, false, "d.test").fillEnabled);  // no PC address

    // J6: web version shown, name disabled, queries asked; J7: no WiFi button.
    TDevInfo j6 = Dev(kFamilyJ6, 0);
    // For J6 the pane takes the web version from szPwd.
    j6.szPwd = "1.0.7";
    TPaneState s6 = ShowSelectedDevice(&j6, start, true, "d.test");
    EXPECT_TRUE(s6.askJ6);
    EXPECT_TRUE(s6.webVersionVisible);
    EXPECT_EQ(s6.webVersion, "1.0.7");
    EXPECT_FALSE(s6.nameEnabled);
    EXPECT_TRUE(s6.rbfixChecked);
    EXPECT_FALSE(s6.rbautoEnabled);
    TDevInfo j7 = Dev(kFamilyJ7, 0);
    EXPECT_FALSE(ShowSelectedDevice(&j7, start, true, "d.test").wifiVisible);
}

TEST(ShowSelectedDevice, InnerAndOuterAddresses) {
    TPaneState start;
    TDevInfo d = Dev(kFamilyJ3, 0);
    TPaneState s = ShowSelectedDevice(&d, start, true, "d.test");
    EXPECT_EQ(s.netin, "http://192.168.1.9");
    EXPECT_EQ(s.netout, "");
    EXPECT_FALSE(s.outButtonsEnabled);
    d.Port = 8080;
    d.szDDnsUser = "ab123";
    d.szDDnsServer = "www.ddns.example";
    s = ShowSelectedDevice(&d, start, true, "d.test");
    EXPECT_EQ(s.netin, "http://192.168.1.9:8080");
    EXPECT_EQ(s.netout, "http://ab123.ddns.example");
    EXPECT_TRUE(s.outButtonsEnabled);
    // With no dot there is no domain to cut out, so the domain passed as the last argument is
    // used.
    d.szDDnsServer = "nodot";
    EXPECT_EQ(ShowSelectedDevice(&d, start, true, "d.test").netout, "http://ab123.d.test");
    TDevInfo plain = Dev(kFamilyJ3, 0);  // a row without DDNS after one with it
    // The previous state s comes from a row with an outer address and enabled buttons; both must
    // be cleared for a row without DDNS.
    TPaneState after = ShowSelectedDevice(&plain, s, true, "d.test");
    EXPECT_EQ(after.netout, "");
    EXPECT_FALSE(after.outButtonsEnabled);

    // The wizard's addresses follow other rules than the pane's: port 80 is written out, and a
    // server without a dot is appended as it is, giving ab1server where the finder uses its
    // default domain.
    EXPECT_EQ(WizardInnerAddress("127.0.0.11", 80), "http://127.0.0.11:80");
    EXPECT_EQ(WizardOuterAddress("ab1", "www.x.example"), "http://ab1.x.example");
    EXPECT_EQ(WizardOuterAddress("ab1", "server"), "http://ab1server");
    EXPECT_EQ(FinderOuterAddress("ab1", "server", "d.test"), "http://ab1.d.test");
}

// The pane follows the selected device to its new address; a field the user changed keeps its text.
TEST(FollowDeviceAddress, NewAddressExceptWhereTheUserTyped) {
    TDevInfo d = Dev(kFamilyG, 0);  // 192.168.1.9, port 80
    // The pane state keeps the values it gave the fields. A field that still equals them counts as
    // untouched and may be replaced; a different one was typed by the user.
    const TPaneState given = ShowSelectedDevice(&d, TPaneState{}, true, "d.test");
    const TShownAddress untouched{"192.168.1.9", "80", "http://192.168.1.9"};
    struct Case {
        const char* why;
        const char *ip, *port;  // where the device answers now
        TShownAddress shown;    // what the fields show
        bool follows;
        TShownAddress after;
    } cases[] = {
        {"same address", "192.168.1.9", "80", untouched, false, untouched},
        {"new address", "192.168.1.30", "80", untouched, true, {"192.168.1.30", "80", "http://192.168.1.30"}},
        {"new port",
         "192.168.1.9",
         "8081",
         untouched,
         true,
         {"192.168.1.9", "8081", "http://192.168.1.9:8081"}},
        {"typed address and port",
         "192.168.1.30",
         "8081",
         {"192.168.1.31", "9000", "http://192.168.1.9"},
         true,
         {"192.168.1.31", "9000", "http://192.168.1.30:8081"}},
        {"typed inner address",
         "192.168.1.30",
         "80",
         {"192.168.1.9", "80", "http://cam.local"},
         true,
         {"192.168.1.30", "80", "http://cam.local"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Both the state and the shown fields are fresh copies, since following may change them
        // and the rows must not build on each other.
        TPaneState s = given;
        TShownAddress shown = c.shown;
        TDevInfo now = d;
        now.szIP = c.ip;
        now.Port = std::stoi(c.port);
        EXPECT_EQ(FollowDeviceAddress(s, shown, now), c.follows);
        EXPECT_EQ(shown.ip, c.after.ip);
        EXPECT_EQ(shown.port, c.after.port);
        EXPECT_EQ(shown.netin, c.after.netin);
        // Once followed, the same answer changes nothing more.
        TShownAddress again = shown;
        EXPECT_FALSE(FollowDeviceAddress(s, again, now));
    }
}

// The rules edit one state in place, and the steps build on each other: the PPPoE step finds rbfix
// unchecked only because the Dynamic step before it did that.
TEST(PaneRules, AddressModeAndDnsMode) {
    TPaneState s;
    s.netType = 1;
    NetTypeRule(s);
    EXPECT_FALSE(s.addrEnabled);
    EXPECT_FALSE(s.rbfixChecked);
    EXPECT_FALSE(s.rbfixEnabled);
    EXPECT_FALSE(s.dnsEnabled);
    s.netType = 0;  // PPPoE leaves the radios
    NetTypeRule(s);
    EXPECT_FALSE(s.addrEnabled);
    EXPECT_FALSE(s.rbfixChecked);
    s.netType = 2;
    NetTypeRule(s);
    EXPECT_TRUE(s.addrEnabled);
    EXPECT_TRUE(s.rbfixChecked);
    EXPECT_FALSE(s.rbautoEnabled);
    EXPECT_TRUE(s.dnsEnabled);
    // The DNS fields follow the rbfix radio, so unchecking it greys both even though the address
    // mode is still fixed.
    s.rbfixChecked = false;
    DnsRule(s);
    EXPECT_FALSE(s.dnsEnabled);
    EXPECT_FALSE(s.dns2Enabled);
}

// The unspoiled record must pass first, which also shows that an empty second DNS is accepted.
// Each row then spoils a single field of a fresh copy, so the field returned can only be that one.
TEST(ValidateSetValues, NamesTheRefusedField) {
    TDevInfo r = Dev(kFamilyG2, 0);
    EXPECT_EQ(ValidateSetValues(r), TSetField::None);
    struct Case {
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*spoil)(TDevInfo&);
        TSetField field;
    } cases[] = {
        {[](TDevInfo& d) { d.szName = "a,b"; }, TSetField::Name},
        {[](TDevInfo& d) { d.szName = "a\r\nb"; }, TSetField::Name},
        {[](TDevInfo& d) { d.Port = 0; }, TSetField::Port},
        {[](TDevInfo& d) { d.szIP = "192.168.1.300"; }, TSetField::IP},
        {[](TDevInfo& d) { d.szSubMask = ""; }, TSetField::Mask},
        {[](TDevInfo& d) { d.szGateway = "x"; }, TSetField::Gateway},
        {[](TDevInfo& d) { d.szDnsServer = "1.2.3"; }, TSetField::Dns},
        {[](TDevInfo& d) { d.szDnsServer2 = "1.2.3.4\n"; }, TSetField::Dns2},
    };
    for (const Case& c : cases) {
        TDevInfo d = r;
        c.spoil(d);
        EXPECT_EQ(ValidateSetValues(d), c.field);
    }
    TDevInfo j3 = Dev(kFamilyJ3, 0);
    j3.szName = "a,b";  // a comma is fine outside G2
    EXPECT_EQ(ValidateSetValues(j3), TSetField::None);
    // As with the name, a comma is refused for G2 and accepted for J3, while a line break in the
    // J3 password is refused.
    EXPECT_EQ(ValidateAccount(kFamilyG2, "ad,min", "x"), TSetField::User);
    EXPECT_EQ(ValidateAccount(kFamilyJ3, "admin", "a\nb"), TSetField::Password);
    EXPECT_EQ(ValidateAccount(kFamilyJ3, "ad,min", "p,w"), TSetField::None);
}

// A row added in only one or two languages fails here with its name in the trace. The check is for
// null, so an empty text passes.
TEST(Captions, EveryTableHasAllThreeLanguages) {
    for (const TCaptionTable* t :
         {&kMainCaptions, &kWizardMessages, &kFinderCaptions, &kFinderMessages, &kManualSetIPCaptions,
          &kDnsSetCaptions, &kAuthInputCaptions, &kAuthorityCaptions})
        for (size_t i = 0; i < t->size; ++i) {
            SCOPED_TRACE(t->rows[i].name);
            EXPECT_NE(t->rows[i].text.enu, nullptr);
            EXPECT_NE(t->rows[i].text.chs, nullptr);
            EXPECT_NE(t->rows[i].text.cht, nullptr);
        }
    // These pin exact texts, including the trailing tab or blank and the & that marks the shortcut
    // key. The language key doesn't promise text in that language: Label2 is Chinese under ENU and
    // English under CHS.
    EXPECT_EQ(kMainCaptions.Get("Label2", TFinderLang::ENU), "显示语言");
    EXPECT_EQ(kMainCaptions.Get("Label2", TFinderLang::CHS), "Display Language");
    EXPECT_EQ(kFinderCaptions.Get("btnapply", TFinderLang::CHT), "應用(&A)");
    EXPECT_EQ(kWizardMessages.Get("strmmoinfo", TFinderLang::ENU), "Checking...\t");
    EXPECT_EQ(kFinderMessages.Get("strcount", TFinderLang::CHS), "共有设备: ");
    EXPECT_EQ(kDnsSetCaptions.Get("strupdated", TFinderLang::ENU), "修改成功!");
}
