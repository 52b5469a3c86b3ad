#pragma once
// A playback page over a private database copy and a private recording drive D:, with one area, one
// device ("Gate", two channels) and recordings listed for one day.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <string>

#include "client/playback/playback_dlg.h"
#include "client/shell/controls/tests/page_test_support.h"
#include "client/store/data_store.h"

class PlaybackPageTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The recording day: 5 March 2024, noon local time.
    static time_t Day(int hour = 12, int minute = 0, int second = 0);
    // Lists a recording of channel `channel` of the test device in FILEINFO; the stored path is returned.
    std::wstring AddRecording(int channel, int kind, int start, int end, const char* ext = "264");
    std::string LocalOf(const std::wstring& stored) const;
    // What a page of the test is built with: the test's store, `player`, messages kept, the recording day.
    PlaybackDeps PageDeps(IPlayerApi* player);
    std::unique_ptr<CPlaybackDlg> MakePage(IPlayerApi* player);
    int Scalar(const std::string& sql);
    static bool WaitUntil(const std::function<bool()>& done, int ms = 20000);

    std::string m_dir;
    std::unique_ptr<CDataStore> m_store;
    int m_slot = -1;
    QStringList m_messages;
};
