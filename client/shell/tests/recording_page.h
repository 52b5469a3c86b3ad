#pragma once
// A page that records what the main window does to it, for the tests of page switches and monitors.
#include <string>
#include <vector>

#include "client/shell/page_widgets.h"

class CRecordingPage : public CMainPageWidget {
  public:
    CRecordingPage(QWidget* parent, std::vector<std::string>& calls)
        : CMainPageWidget(parent), m_calls(calls) {}
    void FillDeviceTree() override { m_calls.push_back("FillDeviceTree"); }
    void LeaveFullScreen() override { m_calls.push_back("LeaveFullScreen"); }
    void Activate() override { m_calls.push_back("Activate"); }
    void StopAllPlayback() override { m_calls.push_back("StopAllPlayback"); }
    void StartRefreshTimer() override { m_calls.push_back("StartTimer"); }
    void StopRefreshTimer() override { m_calls.push_back("StopTimer"); }
    void ReloadMaps() override { m_calls.push_back("ReloadMaps"); }
    void ClosePopupVideo() override { m_calls.push_back("ClosePopupVideo"); }
    void ResetQuery() override { m_calls.push_back("ResetQuery"); }

  protected:
    void hideEvent(QHideEvent*) override { m_calls.push_back("hidden"); }

  private:
    std::vector<std::string>& m_calls;
};

// Stub pages, but page `recorded` records its calls into `calls`.
inline PageFactory RecordingFactory(int recorded, std::vector<std::string>& calls) {
    return [recorded, &calls](int page, const PageContext& context) -> CMainPageWidget* {
        if (page == recorded) return new CRecordingPage(context.parent, calls);
        return MakeStubPage(page, context);
    };
}

// The calls recorded so far without the hide events, which are then forgotten.
inline std::vector<std::string> TakeAskedCalls(std::vector<std::string>& calls) {
    std::vector<std::string> asked;
    for (const std::string& call : calls)
        if (call != "hidden") asked.push_back(call);
    calls.clear();
    return asked;
}
