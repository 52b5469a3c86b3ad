/*
 * Moves a wizard between steps 0 and 5 by changing one step number and handing a filled view to
 * the effects object. Going forward to step 3 copies the selected record, and the pages from there
 * on are filled from that copy, not from the current selection. DDNS values arrive separately
 * through TakeDevInfo and stay tied to the MAC address they came with.
 */
#include "finder/ui/wizard_steps.h"

#include "finder/discovery_defaults.h"

namespace {
TStepView View(int page, const char* title, bool searching, int nextEnabled) {
    TStepView v;
    v.page = page;
    v.title = title;
    v.searching = searching;
    v.nextEnabled = nextEnabled;
    return v;
}
}  // namespace

// Starting from 0 lets Next do the work of step 1; the set is created only after that page is
// shown.
void CWizardSteps::Enter() {
    m_step = 0;
    Next();
    m_fx->CreateSet();
}

void CWizardSteps::Next() {
    if (m_step < 5) {
        ++m_step;
    } else if (m_fx->AskFinish()) {
        m_step = 2;
    }
    switch (m_step) {
        case 1:
            m_fx->ShowStep(View(1, "strfirst", false, 1));
            m_fx->LoadPictures();
            break;
        case 2:
            m_fx->ShowStep(View(2, "strsec", true, 1));
            break;
        case 3: {
            TDevInfo rec;
            if (!m_fx->SelectedRecord(&rec)) {
                // Undoes the increment without showing anything, so page 2 stays as it was and
                // m_olddata keeps its former record.
                m_step = 2;
                return;
            }
            m_olddata = rec;
            if (m_ddnsMac != m_olddata.szMac) {  // the J6 values were another device's
                m_strserver.clear();
                m_struser.clear();
                m_ddnsMac.clear();
            }
            m_fx->ShowStep(View(3, "strthird", false, -1));
            m_fx->FillSetIPPage(m_olddata);
            break;
        }
        case 4:
            m_fx->ShowStep(View(4, "strforth", false, -1));
            m_fx->FillDdnsPage(m_olddata);
            break;
        case 5:
            m_fx->ShowStep(View(5, "strfifth", false, -1));
            m_fx->FillPortPage(m_olddata);
            break;
    }
}

void CWizardSteps::Prev() {
    if (m_step <= 0) return;
    --m_step;
    switch (m_step) {
        case 0: {
            TStepView v = View(0, "strselectmode", false, -1);
            v.prevVisible = v.nextVisible = false;
            v.freeSet = true;
            m_fx->ShowStep(v);
            break;
        }
        case 1:
            m_fx->ShowStep(View(1, "strfirst", false, 1));
            break;
        case 2:
            m_fx->ShowStep(View(2, "strsec", true, 1));
            break;
        case 3:
            // The page is not refilled here, unlike on the way forward.
            m_fx->ShowStep(View(3, "strthird", false, -1));
            break;
        case 4:
            m_fx->ShowStep(View(4, "strforth", false, -1));
            m_fx->FillDdnsPage(m_olddata);
            break;
    }
}

bool CWizardSteps::TakeDevInfo(const TDevInfo& rec, const std::string& selectedMac) {
    if (rec.nDevType != finder_wire::kFamilyJ6) return false;
    // From step 3 on the copied record decides, so an answer for a newly selected row is refused.
    const std::string& want = m_step >= 3 ? m_olddata.szMac : selectedMac;
    if (want.empty() || rec.szMac != want) return false;
    m_strserver = rec.szDDnsServer;
    m_struser = rec.szDDnsUser;
    m_ddnsMac = rec.szMac;
    return true;
}
