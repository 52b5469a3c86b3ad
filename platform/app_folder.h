#pragma once
#include <string>

// The folder of the running executable, without a trailing separator. Empty until InitAppFolder().
// Every program file ("data.mdb", "Config.ini", "langchn.dat", "Sound/", ...) is found against it.
extern std::string g_AppFolder;

// Fills g_AppFolder from /proc/self/exe. Programs call it first thing in main(); tests may instead
// assign g_AppFolder directly.
void InitAppFolder();

// g_AppFolder + "/" + name.
std::string AppFile(const std::string& name);
