// The panels on the offscreen platform over a real channel manager with a fake network library and
// player, on a copy of the shipped database; PTZ commands are caught at the ordered sender.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "client/engine/channel_manager.h"
#include "client/engine/tests/engine_fakes.h"
#include "client/liveview/panel_common.h"
#include "client/liveview/ptz_sender.h"
#include "client/shell/current_user.h"
#include "client/shell/shell_interfaces.h"

// The network library with a camera whose image block can be refused and read back.
class ImageNet : public FakeNet {
  public:
    int SetConfig(NetHandle h, int command, const void* data, int length) override {
        if (onImageSet && command == 0x1001) onImageSet();
        std::lock_guard g(m_blockLock);
        if (command == 0x1001 && length == 16) {
            int v[4];
            std::memcpy(v, data, 16);
            sets.push_back({v[0], v[1], v[2], v[3]});
            if (refuseSets) return -7;
            if (v[0] == -1) {
                image = {128, 128, 128, 128};
            } else {
                image = {v[0], v[1], v[2], v[3]};
            }
            return 0;
        }
        return FakeNet::SetConfig(h, command, data, length);
    }
    int GetConfig(NetHandle h, int command, void* buffer, int length) override {
        if (command == 0x1000 && length >= 64) {
            std::memset(buffer, 0, length);
            std::strcpy(static_cast<char*>(buffer), model.c_str());
            return 0;
        }
        if (command == 0x1001 && length == 16) {
            std::lock_guard g(m_blockLock);
            std::memcpy(buffer, image.data(), 16);
            return 0;
        }
        return FakeNet::GetConfig(h, command, buffer, length);
    }
    std::vector<std::array<int, 4>> Sets() {
        std::lock_guard g(m_blockLock);
        return sets;
    }
    std::function<void()> onImageSet;  // runs first in an image set (a camera slow to answer blocks there)
    std::string model = "IPC-S6 test camera";
    std::atomic<bool> refuseSets{false};
    std::array<int, 4> image{7, 1, 2, 3};

  private:
    std::mutex m_blockLock;
    std::vector<std::array<int, 4>> sets;
};

class ScriptedRights : public IRights {
  public:
    bool CheckUserRight(int right) override {
        ++asked;
        lastRight = right;
        if (!g_CurrentUser.LoggedIn()) {
            ++prompts;
            if (loginOnPrompt) g_CurrentUser.Set("admin", 0);
        }
        return answer && g_CurrentUser.LoggedIn();
    }
    bool answer = true;
    bool loginOnPrompt = true;
    int asked = 0, prompts = 0, lastRight = -1;
};

class ScriptedMessages : public IMessages {
  public:
    bool ShowMessageBox(const std::string& text, const std::string& caption, bool withCancel) override {
        shown.push_back(text);
        captions.push_back(caption);
        (void)withCancel;
        return answer;
    }
    std::vector<std::string> shown, captions;
    bool answer = true;
};

using SentPtz = std::tuple<int, int, int, int, bool>;  // device, channel, code, parameter, after a gap

class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    liveview::PanelContext Ctx();
    // Everything the sender has sent so far (waits for the queue).
    std::vector<SentPtz> Sent();
    void ClearSent();
    // A device in the database and the table; returns its slot.
    int AddDevice(const wchar_t* host, int channels, const wchar_t* name = L"cam", int area = 0);
    void Process();

    std::string m_dir;
    ImageNet m_net;
    FakePlayer m_player;
    FakeMicrophone m_mic;
    std::unique_ptr<CChannelManager> m_engine;
    std::unique_ptr<liveview::PtzSender> m_ptz;
    ScriptedRights m_rights;
    ScriptedMessages m_messages;
    int m_pane = 0;
    std::mutex m_sentLock;
    std::vector<SentPtz> m_sent;
    bool m_gapPending = false;
};
