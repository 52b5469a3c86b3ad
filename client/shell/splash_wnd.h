#pragma once
// CWzdSplash: the picture "splash.bmp" of the program folder with the version and a status line, shown
// top-most and centred on the primary screen while the client starts and ends. Without the picture it is
// an empty 400 x 300 frame.
#include <QImage>
#include <QString>
#include <QWidget>

class CWzdSplash : public QWidget {
  public:
    CWzdSplash();
    // Loads the picture, shows the window with `status` and paints it at once.
    void Create(const QString& status);
    bool PictureLoaded() const { return m_loaded; }
    // The rectangle the version and status lines are written in (the last 170 x 35 pixels).
    QRect TextRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage m_picture;
    bool m_loaded = false;
    QString m_status;
};

// The program's version text.
extern const char* const g_AppVersion;
