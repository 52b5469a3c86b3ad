#include <QLabel>
#include <QRegularExpressionValidator>

#include <algorithm>

#include "client/settings/lan_settings.h"
#include "client/settings/live_channels.h"
#include "client/settings/param_network.h"
#include "client/settings/param_network_follow.h"
#include "client/settings/param_network_pending.h"
#include "client/settings/param_network_write.h"
#include "client/settings/param_pages.h"
#include "client/settings/param_reads.h"
#include "client/settings/settings_ui.h"
#include "client/shell/controls/skin_button.h"
#include "client/shell/controls/skin_combo.h"
#include "client/shell/controls/skin_edit.h"
#include "platform/text_convert.h"

namespace {

// After a camera's name in Exit's question: the write could not be kept in Config.ini.
constexpr const char* kNotKeptText = "(could not be saved: the next start will not look for it)";

QString Text(const char (&field)[40]) {
    return QString::fromStdString(FieldText(field, sizeof field));
}

// The translated text, then `detail` after a blank.
std::string Line(const char* english, const std::string& detail = std::string()) {
    const std::string text = Tx(english).toStdString();
    return detail.empty() ? text : text + " " + detail;
}

void AddLine(std::string& text, const std::string& line) {
    if (line.empty()) return;
    if (!text.empty()) text += "\n";
    text += line;
}

}  // namespace

CNetworkParamDlg::CNetworkParamDlg(CDeviceParamDlg& dlg) : CParamPage(dlg, 109) {
    m_ipModeLabel = Label("IP Mode:", 10, 10);
    m_ipMode = List(1392, 120, 10);
    Fill(m_ipMode, {"DHCP Manual", "DHCP AUTO"});
    m_ipModeLabel->hide();
    m_ipMode->hide();
    auto* address = new QRegularExpressionValidator(QRegularExpression("[0-9.]{0,39}"), this);
    struct Row {
        CSkinEdit** edit;
        int id;
        const char* label;
        int y;
    } rows[] = {{&m_ip, 1395, "IP Address:", 40},     {&m_mask, 1397, "Sub Net:", 70},
                {&m_gateway, 1399, "Gateway:", 100},  {&m_mac, 1410, "Mac Address:", 130},
                {&m_dns1, 1404, "Primary DNS:", 190}, {&m_dns2, 1405, "Second DNS:", 220}};
    for (const Row& r : rows) {
        Label(r.label, 10, r.y);
        *r.edit = Edit(r.id, 120, r.y);
        if (r.id != 1410) (*r.edit)->setValidator(address);
    }
    m_mac->setReadOnly(true);
    Label("DNS Mode:", 10, 160);
    m_dnsMode = List(1401, 120, 160);
    Fill(m_dnsMode, {"DNS Manual", "DNS AUTO"});
    Label("Http Port:", 10, 250);
    m_port = Edit(1407, 120, 250);
    m_port->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), m_port));
    m_port->setText("80");
    connect(Button(1408, "Apply", 180, 290), &QAbstractButton::clicked, this, [this] { OnApply(); });
    connect(m_ipMode, &QComboBox::activated, this, [this] { Enable(); });
    connect(m_dnsMode, &QComboBox::activated, this, [this] { Enable(); });
}

void CNetworkParamDlg::Enable() {
    const bool ipManual = m_ipMode->currentIndex() == 0, dnsManual = m_dnsMode->currentIndex() == 0;
    for (CSkinEdit* e : {m_ip, m_mask, m_gateway}) e->setEnabled(ipManual);
    for (CSkinEdit* e : {m_dns1, m_dns2}) e->setEnabled(dnsManual);
}

void CNetworkParamDlg::ClearFields() {
    for (CSkinEdit* e : {m_ip, m_mask, m_gateway, m_mac, m_dns1, m_dns2, m_port}) e->clear();
}

void CNetworkParamDlg::LoadSettings() {
    m_ipMode->setCurrentIndex(0);
    m_dnsMode->setCurrentIndex(0);
    Enable();
    // Nothing of the camera read before stays: a failed read must not let Apply write another camera's
    // addresses to this one (empty fields are refused).
    m_net = {};
    ClearFields();
    if (Handle() == 0) return;
    Run<BlockRead<QV_NETWORK_CFG>>(
        "Loading, please wait...",
        [](IQvSdk& sdk, QV_HANDLE h) { return ReadBlock<QV_NETWORK_CFG>(sdk, h, QV_CFG_NETWORK); },
        [this](BlockRead<QV_NETWORK_CFG> r) {
            m_net = r.record;
            if (!r.ok) {
                Say("Read network settings failed!");
                return;
            }
            m_ipMode->setCurrentIndex(m_net.ipMode == 1 ? 1 : 0);
            m_dnsMode->setCurrentIndex(m_net.dnsMode == 1 ? 1 : 0);
            m_ip->setText(Text(m_net.ip));
            m_mask->setText(Text(m_net.mask));
            m_gateway->setText(Text(m_net.gateway));
            m_mac->setText(Text(m_net.mac));
            m_dns1->setText(Text(m_net.dns1));
            m_dns2->setText(Text(m_net.dns2));
            m_port->setText(QString::number(m_net.httpPort));
            Enable();  // the camera's modes decide which fields are editable
        });
}

void CNetworkParamDlg::OnApply() {
    if (!RequireLogin()) return;
    NetworkFields f;
    f.ipMode = m_ipMode->currentIndex();
    f.dnsMode = m_dnsMode->currentIndex();
    f.ip = m_ip->text().toStdString();
    f.mask = m_mask->text().toStdString();
    f.gateway = m_gateway->text().toStdString();
    f.dns1 = m_dns1->text().toStdString();
    f.dns2 = m_dns2->text().toStdString();
    f.port = m_port->text().toStdString();
    int port = 0;
    if (const char* refused = CheckNetworkFields(f, &port)) {
        Say(refused);
        return;
    }
    const QV_NETWORK_CFG record = BuildNetworkRecord(m_net, f, port);
    if (m_dlg.AddressTaken(m_net, record)) return;
    // Nothing changed: nothing is closed and nothing written.
    if (SameNetworkRecord(record, m_net)) return;
    ClosedChannels closed = m_dlg.CloseDeviceChannels();
    const ParamTarget target = m_dlg.Target();
    // A camera still looked for after an earlier write: this write replaces it, and opens what it closed.
    for (const auto& [channel, pane] : EndNetworkWriteFollows(m_dlg.Ctx().follows, target.deviceId))
        if (std::none_of(closed.channels.begin(), closed.channels.end(),
                         [c = channel](const ClosedChannels::Channel& k) { return k.channel == c; }))
            closed.channels.push_back({channel, pane});
    const QV_NETWORK_CFG before = m_net;
    const std::string dns2 = f.dns2;
    const bool moved = CameraMoves(before, record);
    const WriteLogins logins = m_dlg.LoginsAfter(record);
    // Kept until the camera is found: a client that ends meanwhile looks for it at its next start.
    const std::string asked = f.ip + ":" + std::to_string(port);
    PendingNetworkWrite pending{target.deviceId, target.channel, before, record, {}};
    for (const ClosedChannels::Channel& c : closed.channels) pending.closed.emplace_back(c.channel, c.pane);
    auto out = std::make_shared<CNetworkWriteOut>(SettingsConfigPath(m_dlg.Ctx().configPath), pending,
                                                  WideToUtf8(target.source) + " -> " + asked, Line(kNotKeptText));
    Act<NetworkWriteOutcome>(
        "Setting, Please wait...",
        [record, logins, moved, lookAfterYes = !closed.channels.empty(), plan = m_dlg.ProbePlan(),
         cancelled = m_dlg.Cancelled()](IQvSdk& sdk, QV_HANDLE h) {
            return WriteNetwork(sdk, h, record, logins.atAsked, logins.atRow, moved, lookAfterYes, plan, cancelled);
        },
        [this, record, before, dns2, closed, out, asked](NetworkWriteOutcome outcome) {
            const std::string about = NetworkLogAbout(record, dns2, Words());
            const CameraSearch& where = outcome.where;
            std::string notes;  // what the user must know besides the outcome's own message
            if (where.otherThere && outcome.result != NetworkWriteResult::kTaken)
                AddLine(notes, Line(kOtherCameraText, asked));
            if (outcome.result == NetworkWriteResult::kFailed) {
                out->Answered();
                // It is where it was: what was closed for the write opens again there.
                m_dlg.ReopenChannels(closed);
                if (notes.empty())
                    Say("Setting Network Failure!");
                else
                    m_dlg.SayWith("Setting Network Failure!", notes);
                return;
            }
            if (outcome.result == NetworkWriteResult::kUnconfirmed) {
                AddLine(notes, KeepLooking(out, LookFor::kSettings, closed, about));
                m_dlg.SayWith("The device did not answer in time; it may have taken these network settings:",
                              notes.empty() ? about : about + "\n" + notes);
                return;
            }
            // The row, the log and the channels first: they must not wait for the user to close the message.
            m_net = record;
            m_dlg.LogParamChange("Modify Network", about);
            if (where.found == CameraFound::kOther) {
                // It said yes, another camera holds the place asked and it is not where it was: it may be on
                // its way still. Its row stays until it is found.
                std::string text = Line(kTakenOtherThereText, asked);
                AddLine(text, KeepLooking(out, LookFor::kAnswer, closed, std::string()));
                MessageText(m_dlg.Ctx(), QString::fromStdString(text));
                return;
            }
            out->Answered();
            // The row follows a camera that went where it was asked (or said so and was not found yet: its
            // channels are tried there until it answers); one found where it was keeps its row.
            const bool went = where.found == CameraFound::kAsked || where.found == CameraFound::kNowhere;
            using RowFollow = CDeviceParamDlg::RowFollow;
            const CDeviceParamDlg::RowFollowResult row =
                went ? m_dlg.ApplyNewAddress(before, record) : CDeviceParamDlg::RowFollowResult{};
            if (where.found == CameraFound::kStayed) AddLine(notes, Line(kStayedText));
            if (row.result == RowFollow::kClash) AddLine(notes, Line(kRowClashText, row.address));
            if (row.result == RowFollow::kFollowed)
                m_dlg.ReopenChannels(closed);
            else
                AddLine(notes, m_dlg.NoteChannelsLeftClosed(closed));
            if (where.otherThere && where.found != CameraFound::kAsked) {
                // Taken, but the place asked is another camera's: one message says both.
                std::string text = Line(kTakenOtherThereText, asked);
                AddLine(text, notes);
                MessageText(m_dlg.Ctx(), QString::fromStdString(text));
                return;
            }
            Say("Setting Network Succeed! Please re-connection (the port changes the device will "
                "automatically restart)!");
            if (row.result == RowFollow::kNotSaved)
                Say("The device's new address could not be saved; edit the device on the device page!");
            if (!notes.empty()) MessageText(m_dlg.Ctx(), QString::fromStdString(notes));
        });
}

std::string CNetworkParamDlg::KeepLooking(const std::shared_ptr<CNetworkWriteOut>& out, LookFor what,
                                          const ClosedChannels& closed, const std::string& about) {
    QObject* owner = m_dlg.Ctx().follows;
    if (!owner) {
        out->Answered();
        return m_dlg.NoteChannelsLeftClosed(closed);
    }
    if (!about.empty()) m_dlg.LogParamChange(kLookedForLog, about);
    // It outlives this page: the program's camera SDK and settings stay for as long as its owner.
    new CNetworkWriteFollow([ctx = m_dlg.Ctx()] { return ctx; }, m_dlg.Sdk(), owner, m_dlg.ProbePlan(), out,
                            what);
    return closed.channels.empty() ? std::string() : Line(kChannelsWaitText, closed.names);
}
