#pragma once
// The nine pages of the parameter dialog.
#include <memory>
#include <string>
#include <vector>

#include "client/settings/param_motion.h"
#include "client/settings/param_page.h"
#include "sdk/devproto/config_blocks.h"

class CNetworkWriteOut;
class CSkinSlider;
struct ClosedChannels;
enum class LookFor;
class QDateEdit;
class QTimeEdit;

class CColorParamDlg : public CParamPage {
  public:
    explicit CColorParamDlg(CDeviceParamDlg& dlg);
    void LoadSettings() override;
    void OnSliderMoved(int id, int position);
    void OnDefault();
    void OnFlip();
    void OnMirror();
    void OnSceneApply();
    void OnInfraredApply();
    CSkinSlider* Slider(int i) const { return m_sliders[i]; }

  private:
    // The page as first built, for no login and until a read returns: nothing of a camera shown before.
    void ShowZeroState();
    void ApplyRanges();
    void OnFlipOrMirror(bool mirror);
    CSkinSlider* m_sliders[4] = {};
    CSkinEdit* m_fields[4] = {};
    QLabel* m_hueLabel = nullptr;
    QCheckBox *m_flip = nullptr, *m_mirror = nullptr;
    CSkinComboBox *m_scene = nullptr, *m_infrared = nullptr;
    CSkinButton *m_sceneApply = nullptr, *m_infraredApply = nullptr;
    QV_SUPPORT_ATTR m_attr{};
    char m_model[64] = {};  // the dialog's device description, taken with each read
    QV_IMAGE_CFG m_image{};
    QV_FLIP_CFG m_flipRecord{};
    QV_INFRARED_CFG m_infraredRecord{};
    // What the user has set, written whole by each action: a second change before the first write
    // returned must not send the first field's old value back. A refused write puts it back to the
    // camera's record.
    QV_IMAGE_CFG m_imageSet{};
    QV_FLIP_CFG m_flipSet{};
    // Counts slider releases and "Default"s: a "Default" that returns after a later release leaves
    // the sliders and m_imageSet to that release, whose write follows it.
    unsigned m_imageActions = 0;
};

class CVideoParamDlg : public CParamPage {
  public:
    explicit CVideoParamDlg(CDeviceParamDlg& dlg);
    void LoadSettings() override;
    void ShowStream();
    void OnConfig();
    void OnResolutionApply();
    void OnFrequencyApply();
    void OnDefault();

  private:
    bool Sub() const;
    CSkinComboBox *m_stream, *m_resolution, *m_frequency, *m_frameRate, *m_rateControl, *m_quality;
    CSkinEdit *m_bitRate, *m_iFrame;
    CSkinButton *m_frequencyApply, *m_default;
    QV_SUPPORT_ATTR m_attr{};
    QV_VIDEO_ENCODE_CFG m_encode[2]{};  // [0] main, [1] sub
    QV_RESOLUTION_CFG m_res[2]{};
    int m_frequencyValue = 50;
    int m_maxFrameRate = 25;
};

class CAudioParamDlg : public CParamPage {
  public:
    explicit CAudioParamDlg(CDeviceParamDlg& dlg);
    void LoadSettings() override;
    void ShowStream();
    void OnEncodeApply();
    void OnInputApply();

  private:
    bool Sub() const;
    CSkinComboBox *m_stream, *m_capture, *m_codec, *m_input;
    QV_AUDIO_ENCODE_CFG m_encode[2]{{1, 1, 0, 0}, {1, 0, 0, 0}};
    int m_inputValue = QV_AUDIO_INPUT_MIC;
};

class COsdParamDlg : public CParamPage {
  public:
    explicit COsdParamDlg(CDeviceParamDlg& dlg);
    void LoadSettings() override;
    void OnApply();
    void OnShowBox(bool name);

  private:
    QCheckBox *m_name, *m_time;
    CSkinEdit* m_text;
    QV_OSD_CFG m_osd{};
    QV_OSD_CFG m_osdSet{};  // what the user has set (see the colour page)
};

class CNetworkParamDlg : public CParamPage {
  public:
    explicit CNetworkParamDlg(CDeviceParamDlg& dlg);
    void LoadSettings() override;
    void OnApply();

  private:
    void Enable();
    void ClearFields();
    // Hands a write whose camera was not found over to the follow that looks for it until it is (without
    // an owner for it: the channels are left closed). `about`: the log row's text, none: no log row.
    // Returns the line the message gives the channels closed for the write.
    std::string KeepLooking(const std::shared_ptr<CNetworkWriteOut>& out, LookFor what,
                            const ClosedChannels& closed, const std::string& about);
    CSkinComboBox *m_ipMode, *m_dnsMode;
    QLabel* m_ipModeLabel;
    CSkinEdit *m_ip, *m_mask, *m_gateway, *m_mac, *m_dns1, *m_dns2, *m_port;
    QV_NETWORK_CFG m_net{};
};

class CMotionParamDlg : public CParamPage {
  public:
    explicit CMotionParamDlg(CDeviceParamDlg& dlg);
    void LoadSettings() override;
    void LeavePage();
    void OnApply();
    void OnCheck(int area);
    static int MotionDrawCallback(int handle, int left, int top, int right, int bottom, const char* name,
                                  void* user);
    // The rectangles Apply would write now.
    void EditCopies(QV_MOTION_AREA_CFG (&out)[4]) const;

  private:
    void Show();
    void Draw();
    QCheckBox* m_checks[4] = {};
    CSkinSlider* m_sliders[4] = {};
    CSkinEdit* m_fields[4] = {};
    QV_MOTION_AREA_CFG m_areas[4]{};
    MotionEditCopies m_copies;
    bool m_drawn = false;
};

class CAlarmInParamDlg : public CParamPage {
  public:
    explicit CAlarmInParamDlg(CDeviceParamDlg& dlg);
    void LoadSettings() override;
    void OnApply();

  private:
    CSkinComboBox *m_enable, *m_mode;
};

class CPtzParamDlg : public CParamPage {
  public:
    explicit CPtzParamDlg(CDeviceParamDlg& dlg);
    void LoadSettings() override;
    void OnApply();

  private:
    void FillBauds(int cameraBaud);
    CSkinComboBox *m_protocol, *m_baud, *m_dataBits, *m_stopBits, *m_parity;
    CSkinEdit* m_address;
    std::vector<int> m_bauds;
    QV_PTZ_SERIAL_CFG m_ptz{};
};

class CSystemParamDlg : public CParamPage {
  public:
    explicit CSystemParamDlg(CDeviceParamDlg& dlg);
    void LoadSettings() override;
    void OnSetTime();
    void OnReboot(bool restore);

  private:
    QCheckBox* m_sync;
    QDateEdit* m_date;
    QTimeEdit* m_time;
    QV_SYSTEM_TIME_CFG m_written{};
};
