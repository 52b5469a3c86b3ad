/*
 * Searches for J7 devices over one UDP channel, sends them address changes and matches the status
 * answers to those changes. OnReadData first tries a datagram as device information, which becomes
 * a row, and only then as a status. SetIP and OnReadData share m_pending: the first adds an entry
 * per command sent, the second removes it when the answer comes.
 */
#include "finder/search_j7.h"

#include <algorithm>
#include <tuple>

#include "finder/device_list_model.h"
#include "finder/j7_codec.h"
#include "finder/udp_channel.h"

namespace {
// The wizard rule gives a matching row a life of 10 instead of 5 and compares no DNS or DDNS
// fields, so a change in those alone leaves the records equal there.
TRowRule J7Rule(bool wizard) {
    TRowRule rule;
    if (wizard) {
        rule.lifeOnMatch = 10;
        rule.same = [](const TDevInfo& a, const TDevInfo& b) {
            auto f = [](const TDevInfo& r) {
                return std::tie(r.nVer, r.nDevType, r.szIP, r.Port, r.szSubMask, r.szGateway, r.szName);
            };
            return f(a) == f(b);
        };
    } else {
        rule.lifeOnMatch = 5;
        rule.same = [](const TDevInfo& a, const TDevInfo& b) {
            auto f = [](const TDevInfo& r) {
                return std::tie(r.szName, r.szVersion, r.Port, r.szIP, r.szSubMask, r.szGateway,
                                r.szDnsServer, r.szDnsServer2, r.szDDnsUser, r.szDDnsPwd, r.szDDnsServer,
                                r.IpAss);
            };
            return f(a) == f(b);
        };
    }
    return rule;
}
}  // namespace

TSearchJ7::TSearchJ7(CDeviceListModel* list, const TFinderSettings& settings, QObject* parent)
    : QObject(parent),
      m_list(list),
      m_settings(settings),
      m_wire(settings.codePage),
      m_udp(new CUdpChannel(8192, this)) {
    connect(m_udp, &CUdpChannel::Datagram, this, &TSearchJ7::OnReadData);
    SetActive(true);
}

TSearchJ7::~TSearchJ7() {
    m_udp->Close();
}

bool TSearchJ7::SetActive(bool on) {
    return m_udp->SetActive(on, m_settings.j7.localPort);
}

bool TSearchJ7::IsActive() const {
    return m_udp->IsOpen();
}
uint16_t TSearchJ7::LocalPort() const {
    return m_udp->LocalPort();
}

bool TSearchJ7::FindDev() {
    return SendCmd(BuildJ7Search());
}

bool TSearchJ7::SendCmd(const std::string& text) {
    return m_udp->Send(text, m_settings.j7);
}

bool TSearchJ7::SetIP(const TDevInfo& newRec, const std::string& interfaceIP) {
    std::string cmd;
    if (!BuildJ7SetIP(newRec, interfaceIP, FPwd, &cmd)) return false;
    if (!SendCmd(cmd)) return false;
    m_pending.push_back({interfaceIP, newRec.szIP});
    return true;
}

bool TSearchJ7::IsSetPending() const {
    return !m_pending.empty();
}

void TSearchJ7::AddItem(const TDevInfo& rec) {
    WriteRow(m_list, rec, J7Rule(false));
}
void TSearchJ7::addItem1(const TDevInfo& rec) {
    WriteRow(m_list, rec, J7Rule(true));
}

void TSearchJ7::OnReadData(const QByteArray& bytes, const QHostAddress& sender, quint16) {
    std::string text = m_wire.Decode(std::string_view(bytes.constData(), bytes.size()));
    if (text.empty()) return;
    TDevInfo rec;
    if (GetJ7Info(text, &rec)) {
        if (m_list->IsWizard())
            addItem1(rec);
        else
            AddItem(rec);
        return;
    }
    if (!IsJ7Status(text)) return;
    const std::string from = SenderIPv4(sender);
    auto set = std::find_if(m_pending.begin(), m_pending.end(),
                            [&](const TPendingSet& p) { return from == p.before || from == p.after; });
    // A status from an address with no pending set is dropped without a signal.
    if (set == m_pending.end()) return;
    // Erased before the signal, so a slot that calls IsSetPending or SetIP already sees this set
    // as finished.
    m_pending.erase(set);
    emit SetIpResult(QString::fromStdString(text));
}
