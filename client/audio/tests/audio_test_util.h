#pragma once
#include <QCoreApplication>
#include <cstdint>
#include <memory>
#include <string>

// Writes a PCM WAVE file of `frames` frames into the temporary folder and returns its path.
std::string WriteTestWave(const std::string& name, int rate, int channels, int bits, int frames);

// A QCoreApplication for the test's lifetime; destroying it stops the audio thread.
class CTestApp {
  public:
    CTestApp();
    ~CTestApp();
    void Reset() { m_app.reset(); }

  private:
    std::unique_ptr<QCoreApplication> m_app;
};

// Qt Multimedia connects to the sound server once per process: set when a test has made it look.
extern bool g_soundServerLookedUp;
