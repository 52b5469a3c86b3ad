#pragma once
// "Sound Test": where the five alarm sounds lie, and a Test button for each that plays it at once.
#include "client/shell/controls/skin_dialog.h"

class IAsyncSoundPlayer;
class CSkinEdit;

// The five alarm sound files, relative to the program folder (also played by the engine).
inline constexpr const char* kAlarmSoundFiles[5] = {"Sound/AlarmMotionDetect.wav", "Sound/AlarmInput.wav",
                                                    "Sound/AlarmVideoLoss.wav", "Sound/AlarmHardFull.wav",
                                                    "Sound/AlarmHardError.wav"};

class CAlarmSoundDlg : public CSkinDialog {
    Q_OBJECT
  public:
    CAlarmSoundDlg(IAsyncSoundPlayer* player, QWidget* parent = nullptr);
    // Plays row 0..4's fixed file, whatever its edit shows.
    void OnTest(int row);

  protected:
    void OnInitDialog() override;

  private:
    IAsyncSoundPlayer* m_player;
    CSkinEdit* m_edits[5];
};
