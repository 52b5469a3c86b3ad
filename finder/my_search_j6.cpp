/*
 * Runs J6 discovery over one UDP channel and keeps the device list up to date. Answers arrive in
 * OnReadData, which parses them and picks a row writer by kind. Search answers go through WriteRow
 * with J6Rule; extended and version answers are matched to listed rows by MAC and may end in
 * DevInfoUpdated. The selection queries share the queue and the m_pause timer, while searches and
 * modify requests are sent at once, past both.
 */
#include "finder/my_search_j6.h"

#include <tuple>

#include "finder/device_list_model.h"
#include "finder/j6_codec.h"
#include "finder/udp_channel.h"

namespace {

// The tuple holds references, so one list serves for comparing and for assigning. It names the
// same ten fields that ParseOtherParams fills; a field missing here would be lost whenever a
// search answer replaces the row.
template <class R>  // TDevInfo or const TDevInfo
auto ExtendedFields(R& r) {
    return std::tie(r.szDDnsServer, r.nLoginDDNSInterval, r.szDDnsUser, r.szDDnsPwd, r.szDDnsHost, r.szFmtMac,
                    r.szPPPoePwd, r.nResolution, r.szMultiIP, r.szAcc);
}

// A search answer carries no extended values and no versions: a changed row keeps those it has.
void TakeSearchAnswer(TDevInfo& row, const TDevInfo& answer) {
    TDevInfo merged = answer;
    // Copies the row's values into the merged record. This has to happen before the row itself is
    // overwritten below.
    ExtendedFields(merged) = ExtendedFields(row);
    merged.szVersion = row.szVersion;
    merged.szPwd = row.szPwd;
    row = std::move(merged);
}

TRowRule J6Rule(bool wizard) {
    TRowRule rule;
    rule.lifeOnMatch = 5;
    // The flag is captured by value because the rule outlives this call.
    rule.same = [wizard](const TDevInfo& a, const TDevInfo& b) {
        auto f = [](const TDevInfo& r) {
            return std::tie(r.szIP, r.szSubMask, r.szGateway, r.szDnsServer, r.szDnsServer2, r.Port,
                            r.DataPort, r.MultiPort, r.nDDNSPort, r.szSN, r.szName);
        };
        // In the wizard, a change of IpAss alone still counts as the same record; elsewhere it
        // makes the row differ.
        return f(a) == f(b) && (wizard || a.IpAss == b.IpAss);
    };
    using C = CDeviceListModel;
    // Bit n stands for column n. The wizard has more columns rewritten than the other form, where
    // name and IP are enough.
    rule.rewriteColumns = wizard ? (1u << C::colName | 1u << C::colIP | 1u << C::colPort | 1u << C::colMask |
                                    1u << C::colGateway | 1u << C::colMac)
                                 : (1u << C::colName | 1u << C::colIP);
    rule.take = TakeSearchAnswer;
    return rule;
}

}  // namespace

TMYSearchJ6::TMYSearchJ6(CDeviceListModel* list, const TFinderSettings& settings, QObject* parent)
    : QObject(parent),
      m_list(list),
      m_settings(settings),
      m_wire(settings.codePage),
      m_udp(new CUdpChannel(1024, this)) {
    connect(m_udp, &CUdpChannel::Datagram, this, &TMYSearchJ6::OnReadData);
    // Each start covers one pause; SendQueued starts the timer again only while queries are
    // waiting.
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &TMYSearchJ6::SendQueued);
    // Comes last, so that both connections exist before data can arrive. The result is dropped
    // here; IsActive tells whether the channel opened.
    SetActive(true);
}

TMYSearchJ6::~TMYSearchJ6() {
    // The channel is a child object, deleted only after this class's own members are gone, so it
    // is closed while they still exist.
    m_udp->Close();
}

bool TMYSearchJ6::SetActive(bool on) {
    if (!on) {
        // Queries still waiting are thrown away, so none of them goes out after a switch-off or a
        // later restart.
        m_queued.clear();
        m_pause.stop();
    }
    return m_udp->SetActive(on, m_settings.j6.localPort);
}

bool TMYSearchJ6::IsActive() const {
    return m_udp->IsOpen();
}
uint16_t TMYSearchJ6::LocalPort() const {
    return m_udp->LocalPort();
}

bool TMYSearchJ6::Send(const std::string& bytes) {
    return m_udp->Send(bytes, m_settings.j6);
}

bool TMYSearchJ6::FindDev() {
    return Send(BuildJ6Search());
}

// The first query leaves at once and starts its pause; those that come during a pause wait in
// order. Selecting a row sends the extended query at 0 ms, the software version at 10 ms and the
// web version at 110 ms, and HasQueued turns false at about 210 ms. The datagram is built before
// queuing, so a bad MAC or serial is refused right away and later changes to the record do not
// matter.
bool TMYSearchJ6::SendRequest(uint16_t command, const TDevInfo& rec, int pauseMs) {
    std::string d;
    if (!BuildJ6Request(command, rec, m_wire, &d)) return false;
    if (m_pause.isActive()) {
        m_queued.push_back({std::move(d), pauseMs});
        return true;
    }
    m_pause.start(pauseMs);
    return Send(d);
}

// Each query brings the pause that follows it, not the one before it. With an empty queue the
// timer stays stopped, and the next SendRequest sends directly. The result of a delayed send
// reaches no caller.
void TMYSearchJ6::SendQueued() {
    if (m_queued.empty()) return;
    Queued next = std::move(m_queued.front());
    m_queued.pop_front();
    m_pause.start(next.pauseMs);
    Send(next.bytes);
}

bool TMYSearchJ6::GetOtherParams(const TDevInfo& rec) {
    return SendRequest(j6::kGetOther, rec, 10);
}
bool TMYSearchJ6::GetSoftVersion(const TDevInfo& rec) {
    return SendRequest(j6::kGetSoftVersion, rec, 100);
}
bool TMYSearchJ6::GetWebUIVersion(const TDevInfo& rec) {
    return SendRequest(j6::kGetWebVersion, rec, 100);
}

bool TMYSearchJ6::ModifyDevParams(const TDevInfo& oldRec, const TDevInfo& newRec) {
    std::string d;
    // Nothing is sent when the build refuses the values.
    return BuildJ6Modify(oldRec, newRec, m_wire, &d) && Send(d);
}

void TMYSearchJ6::AddItem(const TDevInfo& rec) {
    WriteRow(m_list, rec, J6Rule(false));
}
void TMYSearchJ6::addItem1(const TDevInfo& rec) {
    WriteRow(m_list, rec, J6Rule(true));
}

void TMYSearchJ6::NotifyUpdated(const std::vector<TDevInfo*>& records) {
    // After the walk, and only for records still listed: a handler may remove rows.
    for (TDevInfo* rec : records)
        if (m_list->Contains(rec)) emit DevInfoUpdated(rec);
}

void TMYSearchJ6::addItem2(const TDevInfo& ans) {
    NotifyUpdated(ForEachMacRow(m_list, finder_wire::kFamilyJ6, ans.szMac, [&](int row, TDevInfo& rec) {
        // Set before the comparison, so an answer that brings nothing new still renews the count.
        rec.nCnt = 10;
        if (ExtendedFields(rec) == ExtendedFields(ans)) return false;
        if (m_list->IsWizard()) {
            m_list->SetText(row, CDeviceListModel::colDDnsUser, QString::fromStdString(ans.szDDnsUser));
            m_list->SetText(row, CDeviceListModel::colDns, QString::fromStdString(ans.szDDnsServer));
        }
        // Must follow the comparison above, which needs the old values. Only the extended fields
        // are copied, because the answer's other fields were not filled from the datagram.
        ExtendedFields(rec) = ExtendedFields(ans);  // merged: the row keeps its addresses and names
        return true;
    }));
}

void TMYSearchJ6::AddItem3(const TDevInfo& ans) {
    NotifyUpdated(ForEachMacRow(m_list, finder_wire::kFamilyJ6, ans.szMac, [&](int row, TDevInfo& rec) {
        rec.nCnt = 5;
        if (rec.szVersion == ans.szVersion) return false;
        if (m_list->IsWizard())
            m_list->SetText(row, CDeviceListModel::colVersion, QString::fromStdString(ans.szVersion));
        rec.szVersion = ans.szVersion;
        return true;
    }));
}

void TMYSearchJ6::AddItem4(const TDevInfo& ans) {
    NotifyUpdated(ForEachMacRow(m_list, finder_wire::kFamilyJ6, ans.szMac, [&](int, TDevInfo& rec) {
        rec.nCnt = 5;
        // The record takes the new text in both forms; only the returned value depends on the
        // wizard.
        if (rec.szPwd == ans.szPwd) return false;
        rec.szPwd = ans.szPwd;
        return !m_list->IsWizard();  // only the finder form shows the web-interface version
    }));
}

// The sender's address is ignored, since the MAC inside the answer decides the row. Requests and
// malformed datagrams come back as None and change nothing.
void TMYSearchJ6::OnReadData(const QByteArray& bytes, const QHostAddress&, quint16) {
    TDevInfo rec;
    switch (ParseJ6Answer(std::string_view(bytes.constData(), bytes.size()), m_wire, &rec)) {
        case TJ6Answer::Search:
            if (m_list->IsWizard())
                addItem1(rec);
            else
                AddItem(rec);
            break;
        case TJ6Answer::Extended:
            addItem2(rec);
            break;
        case TJ6Answer::SoftVersion:
            AddItem3(rec);
            break;
        case TJ6Answer::WebVersion:
            AddItem4(rec);
            break;
        case TJ6Answer::None:
            break;
    }
}
