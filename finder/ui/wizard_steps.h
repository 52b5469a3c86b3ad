#pragma once
// The setup wizard's steps as a plain state machine: which page, title, searching state and
// navigation buttons each Next and Prev reaches, and the records the steps work on. The window
// carries the effects out.
#include <string>

#include "finder/dev_info.h"

// What a step shows; the window applies it.
struct TStepView {
    int page = 0;            // 0 the mode choice, 1..5 the steps
    std::string title;       // a wizard message name ("strfirst", ...)
    bool searching = false;  // the search timer and the family sockets
    bool prevVisible = true;
    bool nextVisible = true;
    int nextEnabled = -1;  // 1 enabled, 0 disabled, -1 left as it is
    bool freeSet = false;  // the discovery set goes (and the list empties)
};

class IWizardEffects {
  public:
    virtual ~IWizardEffects() = default;
    virtual void ShowStep(const TStepView& view) = 0;
    virtual void CreateSet() = 0;
    // The selected row's record; false when no row (or a row without a record) is selected.
    virtual bool SelectedRecord(TDevInfo* rec) = 0;
    virtual bool AskFinish() = 0;  // Yes at "set up others?"
    virtual void LoadPictures() = 0;
    virtual void FillSetIPPage(const TDevInfo& rec) = 0;
    virtual void FillDdnsPage(const TDevInfo& rec) = 0;
    virtual void FillPortPage(const TDevInfo& rec) = 0;
};

class CWizardSteps {
  public:
    explicit CWizardSteps(IWizardEffects* fx) : m_fx(fx) {}

    int Step() const { return m_step; }
    const TDevInfo& OldData() const { return m_olddata; }
    bool IsJ6() const { return m_olddata.nDevType == 7; }

    // The wizard button: step 1, then a fresh discovery set.
    void Enter();
    void Next();
    void Prev();
    // After a set was sent from step 3: back to step 2 (the caller then searches afresh).
    void AfterApply() { Prev(); }

    // J6 DDNS values from an extended answer: taken only for the device chosen (step 3 on) or
    // selected (step 2). True when taken.
    bool TakeDevInfo(const TDevInfo& rec, const std::string& selectedMac);
    const std::string& DdnsServer() const { return m_strserver; }
    const std::string& DdnsUser() const { return m_struser; }

  private:
    IWizardEffects* m_fx;
    int m_step = 0;
    TDevInfo m_olddata;
    std::string m_strserver, m_struser, m_ddnsMac;
};
