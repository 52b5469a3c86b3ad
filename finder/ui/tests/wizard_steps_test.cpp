// The wizard's Next and Prev as a table: page, title, searching, navigation, the set's life.
#include <gtest/gtest.h>

#include <vector>

#include "finder/ui/wizard_steps.h"

namespace {

// Keeps each view and call in order so that the tests can compare them afterwards. AskFinish
// answers at once from finishYes, and the three fill calls append the record's IP, which shows
// which device they were given.
struct FakeEffects : IWizardEffects {
    std::vector<TStepView> views;
    std::vector<std::string> calls;
    bool selected = false;
    bool finishYes = false;
    TDevInfo selection;

    void ShowStep(const TStepView& v) override { views.push_back(v); }
    void CreateSet() override { calls.push_back("CreateSet"); }
    // With selected false the caller's record is left untouched, so only the return value tells
    // whether it was filled.
    bool SelectedRecord(TDevInfo* rec) override {
        if (selected) *rec = selection;
        return selected;
    }
    bool AskFinish() override {
        calls.push_back("AskFinish");
        return finishYes;
    }
    void LoadPictures() override { calls.push_back("LoadPictures"); }
    void FillSetIPPage(const TDevInfo& r) override { calls.push_back("FillSetIP " + r.szIP); }
    void FillDdnsPage(const TDevInfo& r) override { calls.push_back("FillDdns " + r.szIP); }
    void FillPortPage(const TDevInfo& r) override { calls.push_back("FillPort " + r.szIP); }
};

// nextEnabled is a number because the table tells 1 from -1; as a bool, both would be true and
// compare equal.
struct Want {
    const char* action;  // "next" or "prev"
    int step;
    int page;
    const char* title;
    bool searching;
    bool prevVisible, nextVisible;
    int nextEnabled;
    bool freeSet;
    const char* lastCall;  // "" when none is expected
};

}  // namespace

// The rows share one wizard, and each starts from the step the row before it reached: 1 up to 5,
// then back down to 0. A row can't be moved or dropped alone. The selection is set first because
// Next from step 2 needs it.
TEST(WizardSteps, EveryNextAndPrev) {
    FakeEffects fx;
    fx.selected = true;
    fx.selection.szIP = "127.0.0.11";
    CWizardSteps w(&fx);
    w.Enter();
    ASSERT_EQ(fx.calls.back(), "CreateSet");
    ASSERT_EQ(w.Step(), 1);
    const Want table[] = {
        {"next", 2, 2, "strsec", true, true, true, 1, false, ""},
        {"next", 3, 3, "strthird", false, true, true, -1, false, "FillSetIP 127.0.0.11"},
        {"next", 4, 4, "strforth", false, true, true, -1, false, "FillDdns 127.0.0.11"},
        {"next", 5, 5, "strfifth", false, true, true, -1, false, "FillPort 127.0.0.11"},
        {"prev", 4, 4, "strforth", false, true, true, -1, false, "FillDdns 127.0.0.11"},
        {"prev", 3, 3, "strthird", false, true, true, -1, false, ""},
        {"prev", 2, 2, "strsec", true, true, true, 1, false, ""},
        {"prev", 1, 1, "strfirst", false, true, true, 1, false, ""},
        {"prev", 0, 0, "strselectmode", false, false, false, -1, true, ""},
    };
    for (const Want& t : table) {
        SCOPED_TRACE(std::string(t.action) + " to " + std::to_string(t.step));
        fx.calls.clear();
        // Counted before the move, so the check below proves that each move shows exactly one new
        // view.
        size_t views = fx.views.size();
        if (std::string(t.action) == "next")
            w.Next();
        else
            w.Prev();
        EXPECT_EQ(w.Step(), t.step);
        ASSERT_EQ(fx.views.size(), views + 1);
        const TStepView& v = fx.views.back();
        EXPECT_EQ(v.page, t.page);
        EXPECT_EQ(v.title, t.title);
        EXPECT_EQ(v.searching, t.searching);
        EXPECT_EQ(v.prevVisible, t.prevVisible);
        EXPECT_EQ(v.nextVisible, t.nextVisible);
        EXPECT_EQ(v.nextEnabled, t.nextEnabled);
        EXPECT_EQ(v.freeSet, t.freeSet);
        // An empty lastCall demands no effect at all; otherwise only the last one is compared.
        // Prev to 4 fills its page again, while Prev to 3 fills nothing.
        if (*t.lastCall)
            EXPECT_EQ(fx.calls.empty() ? "" : fx.calls.back(), t.lastCall);
        else
            EXPECT_TRUE(fx.calls.empty()) << fx.calls.back();
    }
}

TEST(WizardSteps, StepOneLoadsPicturesAndStepThreeNeedsASelection) {
    FakeEffects fx;
    CWizardSteps w(&fx);
    w.Enter();
    // The whole list is compared, so the order counts too: pictures first, then the set.
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"LoadPictures", "CreateSet"}));
    EXPECT_EQ(fx.views.back().title, "strfirst");
    w.Next();
    size_t views = fx.views.size();
    w.Next();  // no selection: stays on 2, nothing shown
    EXPECT_EQ(w.Step(), 2);
    EXPECT_EQ(fx.views.size(), views);
}

TEST(WizardSteps, FinishYesGoesToStepTwoNoStaysAndChecksAgain) {
    FakeEffects fx;
    fx.selected = true;
    CWizardSteps w(&fx);
    w.Enter();
    // Enter leaves the wizard on step 1, so four moves reach step 5.
    for (int i = 0; i < 4; ++i) w.Next();
    ASSERT_EQ(w.Step(), 5);
    fx.calls.clear();
    w.Next();
    EXPECT_EQ(w.Step(), 5);
    // The question comes before the refill. The text ends after the space because the default
    // selection has no IP.
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"AskFinish", "FillPort "}));
    fx.finishYes = true;
    w.Next();
    EXPECT_EQ(w.Step(), 2);
    EXPECT_TRUE(fx.views.back().searching);
}

TEST(WizardSteps, J6DdnsValuesBelongToOneDevice) {
    FakeEffects fx;
    fx.selected = true;
    fx.selection.nDevType = 7;
    fx.selection.szMac = "AAA";
    CWizardSteps w(&fx);
    w.Enter();
    w.Next();
    TDevInfo ans;
    ans.nDevType = 7;
    ans.szMac = "BBB";
    ans.szDDnsServer = "s.example";
    ans.szDDnsUser = "u1";
    // The second argument is the MAC of the device being asked about; BBB against AAA is refused
    // even though the type fits.
    EXPECT_FALSE(w.TakeDevInfo(ans, "AAA"));  // another device's answer
    ans.szMac = "AAA";
    EXPECT_TRUE(w.TakeDevInfo(ans, "AAA"));
    w.Next();  // step 3 for the same device keeps them
    EXPECT_TRUE(w.IsJ6());
    EXPECT_EQ(w.DdnsUser(), "u1");
    // Back on step 2 the selection can change; the values are dropped on the next entry to step 3,
    // when the MAC no longer matches.
    w.Prev();
    fx.selection.szMac = "CCC";
    w.Next();  // step 3 for another device clears them
    EXPECT_EQ(w.DdnsUser(), "");
    EXPECT_EQ(w.DdnsServer(), "");
    // The MAC now matches, so the type alone can cause the refusal.
    ans.szMac = "CCC";
    ans.nDevType = 2;
    EXPECT_FALSE(w.TakeDevInfo(ans, "CCC"));  // only J6 answers count
}
