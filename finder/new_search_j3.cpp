/*
 * Runs J3 discovery over two channels: searches and commands leave through m_send, while answers
 * are read only from m_multicast, which has its own port and group. OnReadData decodes a datagram,
 * lets GetJ3Info pick the answers for FClientID and writes the row by J3Rule. The search and the
 * commands carry the same client ID.
 */
#include "finder/new_search_j3.h"

#include <tuple>

#include "finder/device_list_model.h"
#include "finder/j3_codec.h"
#include "finder/udp_channel.h"

namespace {
// Built once and shared, as it does not depend on the form. The values are positional, so they
// must follow the member order of TRowRule. All column bits are set, and there is no take
// function.
const TRowRule& J3Rule() {
    static const TRowRule rule{
        true, 8,
        [](const TDevInfo& a, const TDevInfo& b) {
            auto f = [](const TDevInfo& r) {
                return std::tie(r.szIP, r.szName, r.Port, r.nDevType, r.szSubMask, r.szGateway, r.szDnsServer,
                                r.szDnsServer2, r.szAcc, r.szVersion, r.szDDnsUser, r.szDDnsPwd, r.nCHCount,
                                r.nLoginDDNSInterval, r.szPPPoeUser, r.szDDnsServer, r.nDDNSPort);
            };
            return f(a) == f(b);
        },
        ~0u, nullptr};
    return rule;
}
}  // namespace

TNewSearchJ3::TNewSearchJ3(CDeviceListModel* list, const TFinderSettings& settings, QObject* parent)
    : QObject(parent),
      m_list(list),
      m_settings(settings),
      m_wire(settings.codePage),
      m_send(new CUdpChannel(1024, this)),
      m_multicast(new CUdpChannel(1024, this)) {
    connect(m_multicast, &CUdpChannel::Datagram, this, &TNewSearchJ3::OnReadData);
    SetActive(true);
}

TNewSearchJ3::~TNewSearchJ3() = default;

bool TNewSearchJ3::SetActive(bool on) {
    bool ok = m_send->SetActive(on, m_settings.j3.localPort);
    // The call stands before "&& ok" so that the listener is switched even if the sender failed.
    // An open listener returns here and does not join its group a second time.
    if (!on || m_multicast->IsOpen()) return m_multicast->SetActive(on, m_settings.j3ListenPort) && ok;
    if (!m_multicast->Open(m_settings.j3ListenPort)) return false;
    m_multicast->JoinGroup(m_settings.j3ListenGroup);
    return ok;
}

bool TNewSearchJ3::IsActive() const {
    return m_send->IsOpen() && m_multicast->IsOpen();
}
uint16_t TNewSearchJ3::ListenPort() const {
    return m_multicast->LocalPort();
}

bool TNewSearchJ3::FindDev() {
    return SendCmd(m_wire.Encode(BuildJ3Search(FClientID)));
}

bool TNewSearchJ3::SendCmd(const std::string& bytes) {
    return m_send->Send(bytes, m_settings.j3);
}

bool TNewSearchJ3::SetJ3Params(const TDevInfo& newRec, const TDevInfo& oldRec) {
    std::vector<std::string> commands;
    if (!BuildJ3Commands(newRec, oldRec, FClientID, FUser, FPwd, m_wire, &commands)) return false;
    bool ok = true;
    // SendCmd comes first in the expression, so one failed command does not hold back the rest;
    // the result is true only if all were sent.
    for (const std::string& c : commands) ok = SendCmd(c) && ok;
    return ok;
}

void TNewSearchJ3::AddItem(const TDevInfo& rec) {
    WriteRow(m_list, rec, J3Rule());
}
void TNewSearchJ3::addItem1(const TDevInfo& rec) {
    WriteRow(m_list, rec, J3Rule());
}

void TNewSearchJ3::OnReadData(const QByteArray& bytes, const QHostAddress&, quint16) {
    TDevInfo rec;
    // The decoded text is a temporary that ends with this statement, so the record must hold its
    // own copies.
    if (!GetJ3Info(m_wire.Decode(std::string_view(bytes.constData(), bytes.size())), FClientID, &rec)) return;
    if (m_list->IsWizard())
        addItem1(rec);
    else
        AddItem(rec);
}
