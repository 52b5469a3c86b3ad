// The discovery objects' own behaviour over loopback: rows, set answers and their checks.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cstring>
#include <functional>
#include <memory>

#include "finder/device_list_model.h"
#include "finder/g2_codec.h"
#include "finder/g2_search.h"
#include "finder/j6_codec.h"
#include "finder/my_search_j6.h"
#include "finder/new_search_j3.h"
#include "finder/search_j7.h"
#include "finder/tests/fake_device.h"
#include "finder/tests/test_app.h"
#include "platform/clock.h"

namespace {

// Every family sends to the fake device.
TFinderSettings Loopback(uint16_t devicePort) {
    TFinderSettings s;
    // The loop goes over pointers so that the assignment reaches the members of s and not copies
    // of them.
    for (TUdpRoute* r : {&s.g, &s.g2, &s.j3, &s.j6, &s.j7}) *r = {0, "127.0.0.41", devicePort};
    // Port 0 lets the system pick a free port, so a test must ask the finder object for the real
    // one before it sends anything.
    s.g2ReplyPort = 0;
    s.j3ListenGroup = "127.0.0.1";
    s.j3ListenPort = 0;
    return s;
}

// The second field, 0, marks a search answer; the replies to a set below carry 3 there. The
// default MAC is the one the set tests use, so answers built without a MAC fall on the same row.
std::string G2Answer(const std::string& ip, const std::string& name, const std::string& dns,
                     const std::string& mac = "00:11:22:33:44:55") {
    return "TARVIKREPLY,0," + mac + "," + ip + ":80,255.0.0.0,127.0.0.1," + name + ",0,0," + dns +
           ",,0,ddns,0,NULL,NULL,V1";
}

std::string J7Reply(const std::string& mac) {
    return "REPLY * CTP/1.0\r\n-mac " + mac + "\r\n";
}

// The command is little-endian in bytes 2 and 3: 12 0F reads as 0x0F12. The casts to uint8_t keep
// a byte such as 0x8F from being sign-extended where char is signed. A datagram too short to hold
// a command, the empty one included, gives 0.
uint16_t J6Command(const std::string& d) {
    return d.size() < 4 ? 0
                        : static_cast<uint16_t>(static_cast<uint8_t>(d[2]) | static_cast<uint8_t>(d[3]) << 8);
}

}  // namespace

class DiscoveryObjects : public ::testing::Test {
  protected:
    void SetUp() override { EnsureApp(); }

    // Loopback keeps the order of datagrams sent to one socket: once a marker datagram (one that adds
    // a row) has been handled, so has everything sent before it, and so has whatever the finder sent
    // in answer.
    void Settle(CDeviceListModel& list, uint16_t port, const std::function<std::string(int)>& marker) {
        int rows = list.RowCount();
        // The counter gives each marker a MAC of its own (MARK1, MARK2, ...). A repeated MAC would
        // only refresh its row, and the wait for one more row would fail.
        device.SendTo(port, marker(++m_markers));
        ASSERT_TRUE(WaitFor([&] { return list.RowCount() == rows + 1; }));
    }
    static std::string G2Marker(int n) {
        return G2Answer("127.0.0.9", "marker", "", "MARK" + std::to_string(n));
    }
    static std::string J7Marker(int n) { return J7Reply("MARK" + std::to_string(n)); }

    // Loopback() routes the finder's requests to this device. The second one differs by its
    // address, which lets tests send the same bytes from the wrong sender.
    CFakeDevice device{"127.0.0.41"};
    CFakeDevice other{"127.0.0.42"};
    int m_markers = 0;
};

TEST_F(DiscoveryObjects, RowsRefreshAgeAndIgnoreUncomparedFields) {
    CDeviceListModel list(TListLayout::Wizard);
    TG2Search g2(&list, Loopback(device.Port()));
    ASSERT_TRUE(g2.IsActive());
    device.SendTo(g2.ReplyPort(), G2Answer("127.0.0.41", "door", "1.1.1.1"));
    ASSERT_TRUE(WaitFor([&] { return list.RowCount() == 1; }));
    EXPECT_EQ(list.Text(0, CDeviceListModel::colCaption), "G2");
    EXPECT_EQ(list.Text(0, CDeviceListModel::colPort), "80");
    EXPECT_EQ(list.Text(0, CDeviceListModel::colMac), "00:11:22:33:44:55");

    list.AgeRows();
    list.AgeRows();
    // A row starts with a life of 10, and each ageing takes one.
    EXPECT_EQ(list.Record(0)->nCnt, 8);
    // A DNS change is not among the compared fields: only the life is refreshed.
    device.SendTo(g2.ReplyPort(), G2Answer("127.0.0.41", "door", "9.9.9.9"));
    // The life returning from 8 to 10 is the only visible sign that the answer was handled, so the
    // DNS check must wait for it.
    ASSERT_TRUE(WaitFor([&] { return list.Record(0)->nCnt == 10; }));
    EXPECT_EQ(list.Record(0)->szDnsServer, "1.1.1.1");
    // A new name is: the row takes the whole answer and its texts.
    device.SendTo(g2.ReplyPort(), G2Answer("127.0.0.41", "gate", "9.9.9.9"));
    ASSERT_TRUE(WaitFor([&] { return list.Text(0, CDeviceListModel::colName) == "gate"; }));
    EXPECT_EQ(list.Record(0)->szDnsServer, "9.9.9.9");
    EXPECT_EQ(list.RowCount(), 1);

    // From 10, nine ageings leave a life of 1 and the row stays; the tenth brings it to 0 and
    // removes it.
    for (int i = 0; i < 9; ++i) list.AgeRows();
    EXPECT_EQ(list.RowCount(), 1);
    list.AgeRows();
    EXPECT_EQ(list.RowCount(), 0);
}

// A set takes two steps: UpdateParams stores the new values and sends an authorisation (query 3),
// and the device's success releases the stored set (query 9). The set is pending between the two.
TEST_F(DiscoveryObjects, G2SendsTheStoredSetOnceOnlyForTheDeviceBeingSet) {
    CDeviceListModel list(TListLayout::Finder);
    TG2Search g2(&list, Loopback(device.Port()));
    const std::string success = "TARVIKREPLY,3,00:11:22:33:44:55,success";

    device.SendTo(g2.ReplyPort(), success);  // no set yet: nothing goes out
    Settle(list, g2.ReplyPort(), G2Marker);
    // Receive(0) does not wait, so it proves silence only after Settle has shown that the earlier
    // datagrams were handled.
    EXPECT_EQ(device.Receive(0), "");

    TDevInfo oldRec;
    oldRec.szMac = "00:11:22:33:44:55";
    oldRec.szIP = "127.0.0.41";
    TDevInfo n = oldRec;
    n.szIP = "127.0.0.43";
    n.szSubMask = "255.0.0.0";
    g2.FUser = "admin";
    g2.FPwd = "pw";
    // The request is a comma-separated line, so a comma in the name would shift the fields after
    // it. The call fails and leaves nothing pending.
    n.szName = "a,b";
    EXPECT_FALSE(g2.UpdateParams(n, oldRec));
    EXPECT_FALSE(g2.IsSetPending());
    n.szName = "gate";
    ASSERT_TRUE(g2.UpdateParams(n, oldRec));
    EXPECT_TRUE(g2.IsSetPending());
    std::string auth = device.Receive();
    // Finding the text at position 0 with rfind is a prefix test; what follows the user name is
    // left unchecked.
    EXPECT_EQ(auth.rfind("TARVIKQUERY,3,00:11:22:33:44:55,gate,admin,", 0), 0u);

    QSignalSpy sent(&g2, &TG2Search::SetRequestSent);
    QSignalSpy refused(&g2, &TG2Search::SetRefused);
    other.SendTo(g2.ReplyPort(), success);  // another camera's success does not count
    // "unsuccessful" contains "success", so a substring search would take this refusal for a
    // success.
    device.SendTo(g2.ReplyPort(), "TARVIKREPLY,3,00:11:22:33:44:55,unsuccessful");
    Settle(list, g2.ReplyPort(), G2Marker);
    EXPECT_EQ(sent.count(), 0);
    EXPECT_EQ(refused.count(), 1);  // the device's refusal ends the set
    EXPECT_FALSE(g2.IsSetPending());
    EXPECT_EQ(device.Receive(0), "");
    // The refusal dropped the stored set, so a new attempt starts again from the authorisation.
    ASSERT_TRUE(g2.UpdateParams(n, oldRec));
    EXPECT_EQ(device.Receive().rfind("TARVIKQUERY,3,", 0), 0u);
    device.SendTo(g2.ReplyPort(), success);
    ASSERT_TRUE(WaitFor([&] { return sent.count() == 1; }));
    std::string set = device.Receive();
    EXPECT_EQ(set.rfind("TARVIKQUERY,9,00:11:22:33:44:55,00:11:22:33:44:55,127.0.0.43:0,", 0), 0u);
    EXPECT_FALSE(g2.IsSetPending());
    device.SendTo(g2.ReplyPort(), success);  // a second success sends nothing more
    Settle(list, g2.ReplyPort(), G2Marker);
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(device.Receive(0), "");
}

TEST_F(DiscoveryObjects, G2SuccessAfterTheAnswerTimeIsIgnored) {
    CFakeClock clock(1000);
    CDeviceListModel list(TListLayout::Finder);
    TG2Search g2(&list, Loopback(device.Port()));
    TDevInfo oldRec;
    oldRec.szMac = "M";
    oldRec.szIP = "127.0.0.41";
    TDevInfo n = oldRec;
    n.szIP = "127.0.0.43";
    n.szSubMask = "255.0.0.0";
    ASSERT_TRUE(g2.UpdateParams(n, oldRec));
    clock.Advance(6);
    // The set has expired through the clock alone: no reply came in.
    EXPECT_FALSE(g2.IsSetPending());
    QSignalSpy sent(&g2, &TG2Search::SetRequestSent);
    // Reading the authorisation here also empties the device's queue, so the last Receive(0) could
    // only find a set request.
    EXPECT_EQ(device.Receive(), "TARVIKQUERY,3,M,,,");  // the authorisation (empty account)
    device.SendTo(g2.ReplyPort(), "TARVIKREPLY,3,M,success");
    Settle(list, g2.ReplyPort(), G2Marker);
    EXPECT_EQ(sent.count(), 0);
    EXPECT_EQ(device.Receive(0), "");
}

TEST_F(DiscoveryObjects, J7StatusOnlyForAPendingSetFromTheDevice) {
    CFakeClock clock(1000);
    CDeviceListModel list(TListLayout::Finder);
    TSearchJ7 j7(&list, Loopback(device.Port()));
    QSignalSpy result(&j7, &TSearchJ7::SetIpResult);
    // This answer names no camera. Only the sender's address can tie it to a set, which is why the
    // same bytes are sent from both devices below.
    const std::string ok = "CTP/1.0 200 OK\r\n\r\n";

    device.SendTo(j7.LocalPort(), ok);  // no set: no message
    Settle(list, j7.LocalPort(), J7Marker);
    EXPECT_EQ(result.count(), 0);

    TDevInfo n;
    n.szSN = "SN1";
    n.szIP = "127.0.0.44";
    n.szSubMask = "255.0.0.0";
    j7.FPwd = "pw";
    // The second argument is the address the camera has now, where the answer will come from;
    // n.szIP is the new one.
    ASSERT_TRUE(j7.SetIP(n, "127.0.0.41"));
    other.SendTo(j7.LocalPort(), ok);  // not the device being set
    device.SendTo(j7.LocalPort(), ok);
    device.SendTo(j7.LocalPort(), ok);
    ASSERT_TRUE(WaitFor([&] { return result.count() == 1; }));
    // The wait above ends at the first result, perhaps before the duplicate is read. Settling
    // first makes the repeated count meaningful.
    Settle(list, j7.LocalPort(), J7Marker);
    EXPECT_EQ(result.count(), 1);

    // A set waits for its answer however late it comes, and a later set of another camera does not
    // take its place: each device's answer gives one message.
    ASSERT_TRUE(j7.SetIP(n, "127.0.0.41"));
    TDevInfo m = n;
    m.szSN = "SN2";
    m.szIP = "127.0.0.45";
    ASSERT_TRUE(j7.SetIP(m, "127.0.0.42"));
    clock.Advance(3600);
    EXPECT_TRUE(j7.IsSetPending());
    device.SendTo(j7.LocalPort(), ok);
    ASSERT_TRUE(WaitFor([&] { return result.count() == 2; }));
    EXPECT_TRUE(j7.IsSetPending());
    clock.Advance(3600);
    other.SendTo(j7.LocalPort(), "CTP/1.0 401 Unauthorized\r\n\r\n");
    ASSERT_TRUE(WaitFor([&] { return result.count() == 3; }));
    // The third signal's first argument is the message text. A refusal is reported through the
    // same signal as a success and carries the status line.
    EXPECT_TRUE(result[2][0].toString().contains("401 Unauthorized"));
    EXPECT_FALSE(j7.IsSetPending());
    // Both sets have been answered, so further answers from either device give no message.
    device.SendTo(j7.LocalPort(), ok);
    other.SendTo(j7.LocalPort(), ok);
    Settle(list, j7.LocalPort(), J7Marker);
    EXPECT_EQ(result.count(), 3);
}

TEST_F(DiscoveryObjects, J3RowsAreKeyedByDeviceId) {
    CDeviceListModel list(TListLayout::Finder);
    TNewSearchJ3 j3(&list, Loopback(device.Port()));
    j3.FClientID = "C-1";
    // Both answers carry Device-ID D1 and differ only in IP, so the second must change the row and
    // not add one.
    for (const char* ip : {"10.0.0.1", "10.0.0.2"})
        device.SendTo(
            j3.ListenPort(),
            std::string("YMS/1.0 200 OK\r\nClient-ID:C-1\r\n\r\nDevice-ID=D1\r\nIP=") + ip + "\r\n");
    // The row count alone would already hold after the first answer, so the wait also looks for
    // the second address.
    ASSERT_TRUE(WaitFor([&] { return list.RowCount() == 1 && list.Record(0)->szIP == "10.0.0.2"; }));
    EXPECT_EQ(list.Text(0, CDeviceListModel::colIP), "10.0.0.2");
}

TEST_F(DiscoveryObjects, J6ExtendedAnswersMergeIntoTheRow) {
    const CWireText wire("UTF-8");
    TDevInfo dev;
    dev.szMac = "001A2B3C4D5E";
    dev.szSN = "20240600000001";
    dev.szIP = "10.0.0.9";
    dev.szSubMask = "255.0.0.0";
    dev.szName = "yard";
    dev.Port = 80;
    uint8_t id[j6::kIdentity];
    ASSERT_TRUE(BuildIdentity(dev, wire, id));
    // Builds a J6 datagram with the command little-endian at byte 2 and, at byte 6, the length
    // without the 8 header bytes: 480 gives 472, stored as D8 01. The identity is captured by
    // reference, so rebuilding id changes the answers made afterwards. It sits at 12 in a search
    // answer and at 8 in the extended ones.
    auto answer = [&](uint16_t cmd, size_t total, size_t idAt) {
        std::string d(total, '\0');
        d[0] = d[1] = 0x10;
        d[2] = static_cast<char>(cmd & 0xFF);
        d[3] = static_cast<char>(cmd >> 8);
        d[6] = static_cast<char>((total - 8) & 0xFF);
        d[7] = static_cast<char>((total - 8) >> 8);
        memcpy(&d[idAt], id, sizeof id);
        return d;
    };

    for (TListLayout layout : {TListLayout::Finder, TListLayout::Wizard}) {
        CDeviceListModel list(layout);
        TMYSearchJ6 j6(&list, Loopback(device.Port()));
        QSignalSpy updated(&j6, &TMYSearchJ6::DevInfoUpdated);
        device.SendTo(j6.LocalPort(), answer(0x8F01, 140, 12));
        ASSERT_TRUE(WaitFor([&] { return list.RowCount() == 1; }));

        std::string ext = answer(0x8F0F, 480, 8);
        // No terminator is copied: the datagram was filled with zeros, so the next byte ends the
        // text.
        memcpy(&ext[136 + 6], "ddns.example", 12);
        memcpy(&ext[136 + 136], "M900", 4);
        device.SendTo(j6.LocalPort(), ext);
        ASSERT_TRUE(WaitFor([&] { return updated.count() == 1; }));
        const TDevInfo* row = list.Record(0);
        EXPECT_EQ(row->szDDnsUser, "M900");
        EXPECT_EQ(row->szIP, "10.0.0.9");  // merged, not replaced
        EXPECT_EQ(row->szName, "yard");
        EXPECT_EQ(row->nCnt, 10);
        if (layout == TListLayout::Wizard) {
            EXPECT_EQ(list.Text(0, CDeviceListModel::colDDnsUser), "M900");
        }

        std::string web = answer(0x8F13, 152, 8);
        // The text of this answer lands in szPwd of the row, just as "M900" above landed in
        // szDDnsUser.
        memcpy(&web[136], "W1", 2);
        device.SendTo(j6.LocalPort(), web);
        ASSERT_TRUE(WaitFor([&] { return list.Record(0)->szPwd == "W1"; }));
        // The 0x8F13 answer updates the record in both layouts but raises the signal only in the
        // Finder one, so the Wizard count stays at 1.
        EXPECT_EQ(updated.count(), layout == TListLayout::Finder ? 2 : 1);

        // A changed search answer keeps the extended values and versions of the row.
        dev.szName = "yard 2";
        ASSERT_TRUE(BuildIdentity(dev, wire, id));
        device.SendTo(j6.LocalPort(), answer(0x8F01, 140, 12));
        ASSERT_TRUE(WaitFor([&] { return list.Record(0)->szName == "yard 2"; }));
        EXPECT_EQ(list.Record(0)->szDDnsUser, "M900");
        EXPECT_EQ(list.Record(0)->szPwd, "W1");
        // Restores the name and identity for the next layout, whose first checks expect "yard"
        // again.
        dev.szName = "yard";
        ASSERT_TRUE(BuildIdentity(dev, wire, id));
    }
}

TEST_F(DiscoveryObjects, J6QueriesKeepTheirOrderWithoutHoldingTheCaller) {
    CDeviceListModel list(TListLayout::Finder);
    TMYSearchJ6 j6(&list, Loopback(device.Port()));
    TDevInfo dev;
    dev.szMac = "001A2B3C4D5E";
    dev.szSN = "20240600000001";
    // True means that the query was accepted, not that it has been sent.
    ASSERT_TRUE(j6.GetOtherParams(dev));
    ASSERT_TRUE(j6.GetSoftVersion(dev));
    ASSERT_TRUE(j6.GetWebUIVersion(dev));
    // Only the first query has left: the others wait for their pauses on the event loop.
    EXPECT_EQ(J6Command(device.Receive(0)), 0x0F0F);
    EXPECT_EQ(device.Receive(0), "");
    std::vector<uint16_t> later;
    // The predicate itself drains the device, one datagram per call, while the wait lets the
    // delayed queries go out. Empty reads are skipped, or they would be recorded as command 0.
    ASSERT_TRUE(WaitFor([&] {
        std::string d = device.Receive(0);
        if (!d.empty()) later.push_back(J6Command(d));
        return later.size() == 2;
    }));
    EXPECT_EQ(later, (std::vector<uint16_t>{0x0F12, 0x0F13}));

    TDevInfo badSerial = dev;
    // A serial of four digits is refused at the call, where the 14-digit one above was accepted.
    badSerial.szSN = "2024";
    EXPECT_FALSE(j6.GetSoftVersion(badSerial));
}

// The update signal goes out after the rows have been walked, and only for records still listed, so
// a handler may remove rows (the window's list can change under it).
TEST_F(DiscoveryObjects, J6UpdateHandlersMayRemoveRows) {
    enum class Handler { RemoveOwnRow, RemoveOtherRows };
    for (Handler h : {Handler::RemoveOwnRow, Handler::RemoveOtherRows}) {
        CDeviceListModel list(TListLayout::Finder);
        TMYSearchJ6 j6(&list, Loopback(device.Port()));
        // Both rows have the same MAC, so one answer updates both records and there are two
        // signals to give.
        for (int i = 0; i < 2; ++i) {
            auto rec = std::make_unique<TDevInfo>();
            rec->nDevType = finder_wire::kFamilyJ6;
            rec->szMac = "001A2B3C4D5E";
            rec->nCnt = 1;
            list.AppendRow(std::move(rec), {"N6", "", ""});
        }
        std::vector<TDevInfo*> told;
        QObject::connect(&j6, &TMYSearchJ6::DevInfoUpdated, [&](TDevInfo* rec) {
            ASSERT_TRUE(list.Contains(rec));
            // The record already holds the new version when the handler runs.
            EXPECT_EQ(rec->szVersion, "V2");
            told.push_back(rec);
            // The walk goes from the last row down, because removing a row shifts those after it.
            // The condition picks the signalled record's row in one mode and all the others in the
            // other.
            for (int row = list.RowCount() - 1; row >= 0; --row)
                if ((list.Record(row) == rec) == (h == Handler::RemoveOwnRow)) list.RemoveRow(row);
        });
        TDevInfo answer;
        answer.szMac = "001A2B3C4D5E";
        answer.szVersion = "V2";
        // The answer is handed over directly, without a datagram, and the handler has run by the
        // time the call returns.
        j6.AddItem3(answer);
        // When each handler removes its own row, both records are told and no row is left. When
        // the first handler removes the other row, that record is never told, which leaves one
        // call and one row.
        EXPECT_EQ(told.size(), h == Handler::RemoveOwnRow ? 2u : 1u);
        EXPECT_EQ(list.RowCount(), h == Handler::RemoveOwnRow ? 0 : 1);
    }
}

TEST_F(DiscoveryObjects, OversizedDatagramsAreDroppedAndReadingGoesOn) {
    CDeviceListModel list(TListLayout::Finder);
    TG2Search g2(&list, Loopback(device.Port()));
    // The 1500-character name makes the datagram too long. Both answers carry the same MAC, so had
    // this one been taken, the single row would show the long name when the wait ends.
    std::string big = G2Answer("127.0.0.41", "\"" + std::string(1500, 'n') + "\"", "");
    device.SendTo(g2.ReplyPort(), big);
    device.SendTo(g2.ReplyPort(), G2Answer("127.0.0.41", "door", ""));
    ASSERT_TRUE(WaitFor([&] { return list.RowCount() == 1; }));
    EXPECT_EQ(list.Record(0)->szName, "door");
}
