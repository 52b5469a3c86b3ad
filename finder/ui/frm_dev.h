/*
 * Declares a window that is both the view and the effects side of a wizard. m_steps holds the step
 * state, and the window carries out the effects through the privately inherited IWizardEffects, so
 * outside code cannot use the window as that interface. The button handlers are public and can be
 * called without a mouse click. m_set owns the discovery while there is one, SendSettings is the
 * way out for changed settings, and CNetTasks is held for work that runs beside the window. The
 * environment is kept by reference and has to outlive the window.
 */
#pragma once
// Lanscout's main window: the mode choice, the five wizard pages over the wizard's discovery set,
// the language, the remembered choices, and the advanced finder form inside the mode-choice panel.
#include <QWidget>
#include <memory>

#include "finder/dev_info.h"
#include "finder/ui/finder_env.h"
#include "finder/ui/wizard_steps.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class QTabWidget;
class QTableView;
class CDeviceListModel;
class CDiscoverySet;
class CLinkLabel;
class CNetTasks;
class TfrmDevFinder;

// QWidget has to stay the first base: Qt's moc takes the first base class as the QObject one.
class TfrmDev : public QWidget, private IWizardEffects {
    Q_OBJECT
  public:
    explicit TfrmDev(TFinderEnv& env, QWidget* parent = nullptr);
    // Has to be defined where CDiscoverySet is a complete type, because unique_ptr cannot delete a
    // type that is only forward-declared. Members are destroyed before QWidget deletes its child
    // objects, so m_set is gone before any child widget is.
    ~TfrmDev() override;

    void SetLanguage(TFinderLang lang);
    // Read from the shared environment and not stored here, so the window and other users of the
    // same environment see one language.
    TFinderLang Language() const { return m_env.lang; }
    int Step() const { return m_steps.Step(); }
    bool AdvancedMode() const { return m_mode; }
    // Can be null, since m_set starts empty. The window keeps ownership, so the returned pointer
    // must not be kept past the life of the set.
    CDiscoverySet* Searchers() const { return m_set.get(); }
    CDeviceListModel* DeviceList() const { return m_list; }
    TfrmDevFinder* Finder() const { return frmDevFinder; }
    const CWizardSteps& Steps() const { return m_steps; }
    // Network checks still running (tests wait for them).
    int ChecksRunning() const;

    // Controls, by the names the handlers use.
    QLabel *Label1, *img4;
    QPushButton *btnprev, *btnNext, *btnclose;
    QStackedWidget* pages;
    QWidget *Panel5, *pnlconnect, *pnlsearch, *pnlsetip, *pnlcheckdns, *pnlport, *pnladvance, *modeChoice;
    QPushButton *btnkestrixmode, *btnadvance;
    QComboBox* cbblan;
    QCheckBox* chkadvance;
    QTabWidget* pgc1;
    QLabel *img1, *img2, *img3;
    QTableView* lvdata;
    QPushButton* btnsearch;
    QLineEdit *edtip, *edtport, *edtsubmask, *edtgateway, *edtdnsserver, *edturlin;
    CLinkLabel *lbl21, *lbl30, *lbl31, *lbl32, *lbl38;
    QLabel *lblhint, *lbl22;
    QPushButton *btnQset, *btnManualSet;
    QLineEdit *edtmachineno, *edtserver, *edt3;
    QPlainTextEdit* mmo1;
    QPushButton *btn1, *btnmodify;
    QLineEdit *edt1, *edt2, *edtroute, *edtouturl, *edturl;
    QPlainTextEdit* mmoinfo;
    QPushButton* btncheck;

    // Handlers.
    void btnkestrixmodeClick();
    void btnadvanceClick();
    void btnNextClick();
    void btnprevClick();
    void btnsearchClick();
    void btnQsetClick();
    void btnManualSetClick();
    void btnmodifyClick();
    void btn1Click();
    void btncheckClick();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    // IWizardEffects
    void ShowStep(const TStepView& view) override;
    void CreateSet() override;
    bool SelectedRecord(TDevInfo* rec) override;
    bool AskFinish() override;
    void LoadPictures() override;
    void FillSetIPPage(const TDevInfo& rec) override;
    void FillDdnsPage(const TDevInfo& rec) override;
    void FillPortPage(const TDevInfo& rec) override;

    void BuildModePage();
    void BuildConnectPage();
    void BuildSearchPage();
    void BuildSetIPPage();
    void BuildDdnsPage();
    void BuildPortPage();
    std::string Msg(const char* name) const;
    int Box(const std::string& text, const std::string& caption, unsigned flags);
    void SetSearching(bool on);
    void FreeSet();
    void lvdataSelectItem();
    void lvdataColumnClick(int column);
    void WMDevInfoUpdate(const TDevInfo& rec);
    void WMJ7SetIPResult(bool accepted);
    void CheckDdns();
    void CheckOuter(bool busyCursor);
    // The account prompt, the checks and the set; true when something was sent.
    bool SendSettings(const TDevInfo& newRec, bool j7DefaultPassword);
    int ReadRegInteger(const char* name) const;
    void WriteRegInteger(const char* name, int value);
    void LeaveAdvancedMode();

    TFinderEnv& m_env;
    CWizardSteps m_steps;
    // Has no initialiser, unlike frmDevFinder below: the constructor must set it, m_tasks and the
    // control pointers before anything reads them.
    CDeviceListModel* m_list;
    std::unique_ptr<CDiscoverySet> m_set;
    TfrmDevFinder* frmDevFinder = nullptr;
    QStackedLayout* m_panel5Layout = nullptr;
    CNetTasks* m_tasks;
    bool m_mode = false;
    int m_nSort = 0;
    bool m_bSortAsc = false;
    bool m_shown = false;
    std::string m_strsbreason;
};
