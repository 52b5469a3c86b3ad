#pragma once
// The advanced finder form: every answering camera in one list, the PC's adapters, the selected
// device's settings on two pages, Apply and Auto Config, over the form's own discovery set.
#include <QWidget>
#include <memory>
#include <vector>

#include "finder/adapter_list.h"
#include "finder/dev_info.h"
#include "finder/ui/finder_env.h"
#include "finder/ui/finder_pane.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QToolButton;
class CDeviceListModel;
class CDiscoverySet;
class CNetTasks;

class TfrmDevFinder : public QWidget {
    Q_OBJECT
  public:
    TfrmDevFinder(TFinderEnv& env, QWidget* parent = nullptr);
    ~TfrmDevFinder() override;

    // FormClose: the timer stops, the set and the rows go.
    void Close();
    CDiscoverySet* Searchers() const { return m_set.get(); }
    CDeviceListModel* DeviceList() const { return m_list; }
    const TPaneState& Pane() const { return m_pane; }
    // The selected row's record (a copy), false without one.
    bool SelectedRecord(TDevInfo* rec) const;

    QComboBox* cmbCards;
    QLineEdit *edCurIP, *edCurSubmask, *edCurGate, *edCurDNS, *edCurDNS2;
    QTableView* ListView;
    QLabel* lblDevNum;
    QToolButton* spbExport;
    QTabWidget* PageControl1;
    QLineEdit* edtname;
    QSpinBox* httpport;
    QComboBox* cbbnettype;
    QLineEdit *edtip, *edtnetmask, *edtgateway, *edtmaindnsserver, *edtseconddnsserver, *edtnetin, *edtnetout;
    QRadioButton *rbfix, *rbauto;
    QPushButton *btnopenin, *btnopenout, *btncheckout, *btnsetwifi, *btnFill, *btnsearch, *btnapply;
    QLineEdit *edVersion, *lblMac, *edDDnsPwd, *edtwebversion;
    QLabel *Label4, *Label5, *Label6, *Label8, *Label11, *Label13, *lbl1;

    void btnsearchClick();
    void btnapplyClick();
    void btnFillClick();
    void cmbCardsChange();
    void btnsetwifiClick();
    void btncheckoutClick();
    void spbExportClick();
    // Whether a tool's request is running (tests wait for it to end).
    bool Busy() const { return m_busy > 0; }

  private:
    std::string Msg(const char* name) const;
    int Box(const std::string& text, const std::string& caption, unsigned flags);
    void SetLanguage(TFinderLang lang);
    // Rows first..last are about to go. A selected row among them loses its selection without a
    // selection change of the pane, which keeps the gone device's values and what the user typed until
    // the user selects a row; Apply and Auto Config are disabled meanwhile. A current row among them
    // is dropped too, so that no other row is selected in its place.
    void RowsGoing(int first, int last);
    void ListViewSelectItem();
    void ListViewColumnClick(int column);
    void ShowPane();
    void FollowSelectedAddress();
    TPageValues ReadPage() const;
    void WritePage(const TPageValues& page);
    void WMDevInfoUpdate(const TDevInfo& rec);
    void WMJ7SetIPResult(bool accepted);
    void G2SetDone(bool sent);
    void UpdateCount();
    // The busy cursor and a held button from a tool's start to its result.
    bool Hold(QWidget* button);  // false while that tool still runs
    void Release(QWidget* button);
    void UnreachableBox(const TDevInfo& rec);  // the "cannot connect" note with the address
    void ProbeWifi(const TDevInfo& rec, const std::string& nameField);
    void OpenWifiDialog(const TDevInfo& rec, const std::string& user, const std::string& password);

    TFinderEnv& m_env;
    CDeviceListModel* m_list;
    std::unique_ptr<CDiscoverySet> m_set;
    std::vector<TAdapterInfo> m_Cards;
    TPaneState m_pane;
    int m_nSort = 0;
    bool m_bSortAsc = false;
    bool m_showing = false;  // widgets being set from the pane: their signals change nothing
    bool m_rowGoing = false;  // the selection is dropped because its row goes
    int m_g2Family = 0;      // the device a G2 apply waits for (family and key)
    std::string m_g2Key;
    CNetTasks* m_tasks;
    int m_busy = 0;
    std::vector<QWidget*> m_held;
};
