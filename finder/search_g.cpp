/*
 * Sends G searches and set commands over one UDP channel and turns the answers into list rows.
 * Each datagram reaches OnReadData through the channel's signal; what GetGInfo rejects is dropped,
 * and the rest is written with one shared row rule. The constructor connects that signal and then
 * binds the port.
 */
#include "finder/search_g.h"

#include <tuple>

#include "finder/device_list_model.h"
#include "finder/g_codec.h"
#include "finder/udp_channel.h"

namespace {
const TRowRule& GRule() {
    static const TRowRule rule{false, 5,
                               [](const TDevInfo& a, const TDevInfo& b) {
                                   // std::tie compares by reference without copying strings. A
                                   // field left out of this tuple can differ while the two records
                                   // still count as the same.
                                   auto f = [](const TDevInfo& r) {
                                       return std::tie(r.szIP, r.szName, r.Port, r.nDevType, r.szSubMask,
                                                       r.szGateway, r.szDnsServer, r.szDnsServer2, r.DataPort,
                                                       r.IpAss, r.szDDnsUser, r.szDDnsPwd, r.szDDnsServer);
                                   };
                                   return f(a) == f(b);
                               },
                               ~0u, nullptr};
    return rule;
}
}  // namespace

TSearchG::TSearchG(CDeviceListModel* list, const TFinderSettings& settings, QObject* parent)
    : QObject(parent),
      m_list(list),
      m_settings(settings),
      m_wire(settings.codePage),
      m_udp(new CUdpChannel(1024, this)) {
    connect(m_udp, &CUdpChannel::Datagram, this, &TSearchG::OnReadData);
    SetActive(true);
}

TSearchG::~TSearchG() {
    // The channel is a child object, deleted only in ~QObject after m_wire and m_list are gone, so
    // it is closed while they still exist.
    m_udp->Close();
}

bool TSearchG::SetActive(bool on) {
    return m_udp->SetActive(on, m_settings.g.localPort);
}

bool TSearchG::IsActive() const {
    return m_udp->IsOpen();
}
uint16_t TSearchG::LocalPort() const {
    return m_udp->LocalPort();
}

bool TSearchG::FindDev() {
    return m_udp->Send(BuildGSearch(), m_settings.g);
}

bool TSearchG::SendSetCmd(const std::string& user, const std::string& password, const TDevInfo& newRec,
                          const TDevInfo& /*oldRec*/) {
    std::string d;
    // A refused value ends here, before anything is sent.
    if (!BuildGSet(user, password, newRec, m_wire, &d)) return false;
    return m_udp->Send(d, m_settings.g);
}

void TSearchG::AddItem(const TDevInfo& rec) {
    WriteRow(m_list, rec, GRule());
}
void TSearchG::addItem1(const TDevInfo& rec) {
    WriteRow(m_list, rec, GRule());
}

void TSearchG::OnReadData(const QByteArray& bytes, const QHostAddress&, quint16) {
    TDevInfo rec;
    if (!GetGInfo(std::string_view(bytes.constData(), bytes.size()), m_wire, &rec)) return;
    if (m_list->IsWizard())
        addItem1(rec);
    else
        AddItem(rec);
}
