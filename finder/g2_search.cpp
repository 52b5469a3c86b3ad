/*
 * Finds devices over UDP and changes their settings in two steps. Requests leave through m_send
 * and answers arrive on m_recv, where OnReadData either finishes a pending change or turns a
 * search answer into a list row. m_fcmd ties the steps together: UpdateParams fills it once the
 * authorisation request has left, and a non-empty m_fcmd means a change is waiting. The device's
 * answer or m_answerTimer empties it.
 */
#include "finder/g2_search.h"

#include <tuple>

#include "finder/device_list_model.h"
#include "finder/g2_codec.h"
#include "finder/udp_channel.h"
#include "platform/clock.h"

namespace {
const TRowRule& G2Rule() {
    static const TRowRule rule{false, 10,
                               [](const TDevInfo& a, const TDevInfo& b) {
                                   // The tie holds references, so comparing two records copies no
                                   // strings. Fields left out here, such as szMac, do not make
                                   // records differ.
                                   auto f = [](const TDevInfo& r) {
                                       return std::tie(r.nVer, r.nDevType, r.szIP, r.Port, r.szSubMask,
                                                       r.szGateway, r.szName);
                                   };
                                   return f(a) == f(b);
                               },
                               ~0u, nullptr};
    return rule;
}
}  // namespace

TG2Search::TG2Search(CDeviceListModel* list, const TFinderSettings& settings, QObject* parent)
    : QObject(parent),
      m_list(list),
      m_settings(settings),
      m_wire(settings.codePage),
      m_send(new CUdpChannel(1024, this)),
      m_recv(new CUdpChannel(1024, this)) {
    connect(m_recv, &CUdpChannel::Datagram, this, &TG2Search::OnReadData);
    m_answerTimer.setSingleShot(true);
    // m_fcmd is emptied before the signals go out, so a slot that asks IsSetPending gets false.
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        if (m_fcmd.empty()) return;
        m_fcmd.clear();
        emit SetRefused();
        emit SetFinished();
    });
    SetActive(true);
}

TG2Search::~TG2Search() = default;

bool TG2Search::SetActive(bool on) {
    bool ok = m_send->SetActive(on, m_settings.g2.localPort);
    // The receiving channel is switched before ok is tested; with ok first, a failed m_send would
    // leave m_recv as it was.
    return m_recv->SetActive(on, m_settings.g2ReplyPort) && ok;
}

bool TG2Search::IsActive() const {
    return m_send->IsOpen() && m_recv->IsOpen();
}
uint16_t TG2Search::ReplyPort() const {
    return m_recv->LocalPort();
}

bool TG2Search::FindDev() {
    return SendCmd(BuildG2Search());
}

bool TG2Search::SendCmd(const std::string& bytes) {
    return m_send->Send(bytes, m_settings.g2);
}

bool TG2Search::UpdateParams(const TDevInfo& newRec, const TDevInfo& oldRec) {
    std::string auth, set;
    if (!BuildG2Update(newRec, oldRec, FUser, FPwd, m_settings.g2Key, m_wire, &auth, &set)) return false;
    // An earlier waiting change is dropped even if this send fails. Its timer may still run out,
    // but then finds m_fcmd empty and does nothing.
    m_fcmd.clear();
    if (!SendCmd(auth)) return false;
    m_fcmd = std::move(set);
    // The old address, because the device answers before it has received its new one.
    m_deviceIP = oldRec.szIP;
    m_deadline = Now() + m_settings.setAnswerSeconds;
    m_answerTimer.start(m_settings.setAnswerSeconds * 1000);
    return true;
}

bool TG2Search::IsSetPending() const {
    return !m_fcmd.empty() && Now() <= m_deadline;
}

void TG2Search::AddItem(const TDevInfo& rec) {
    WriteRow(m_list, rec, G2Rule());
}
void TG2Search::addItem1(const TDevInfo& rec) {
    WriteRow(m_list, rec, G2Rule());
}

void TG2Search::OnReadData(const QByteArray& bytes, const QHostAddress& sender, quint16) {
    std::string text = m_wire.Decode(std::string_view(bytes.constData(), bytes.size()));
    if (text.empty()) return;
    std::vector<std::string> items = SplitCommaText(text);
    if (items.size() < 2 || items[0] != "TARVIKREPLY") return;
    if (items[1] == "3") {
        // An answer from another address or past the deadline is ignored without ending the
        // change; the timer does that.
        if (!IsSetPending() || SenderIPv4(sender) != m_deviceIP) return;
        m_answerTimer.stop();
        // Emptied explicitly, since a moved-from string has no guaranteed content and IsSetPending
        // relies on it.
        std::string cmd = std::move(m_fcmd);
        m_fcmd.clear();
        if (IsG2AuthSuccess(items) && SendCmd(cmd))
            emit SetRequestSent();
        else
            emit SetRefused();
        emit SetFinished();
        return;
    }
    TDevInfo rec;
    if (!GetG2Info(items, &rec)) return;
    if (m_list->IsWizard())
        addItem1(rec);
    else
        AddItem(rec);
}
