#pragma once
// The device list as a TAB-separated text file: number, series, name, IP, MAC; CR LF after each line.
#include <string>
#include <vector>

#include "finder/dev_info.h"
#include "finder/wire_text.h"

// The series written for a family code (J6 as "J6", J7 as "G1"); empty for others.
std::string ExportSeries(int devType);
// Rows in list order; names are converted to the wire code page with TAB, CR and LF made blanks.
std::string BuildExportText(const std::vector<TDevInfo>& rows, const CWireText& wire);
