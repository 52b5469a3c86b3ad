/*
 * Turns device records into numbered lines of TAB-separated text, tidying the name and the MAC on
 * the way.
 */
#include "finder/device_export.h"

#include "finder/helpers.h"

std::string ExportSeries(int devType) {
    switch (devType) {
        case 6:
            return "J3";
        case 7:
            return "J6";
        case 8:
            return "G2";
        default:
            return DevTypeToSeries(devType);
    }
}

std::string BuildExportText(const std::vector<TDevInfo>& rows, const CWireText& wire) {
    std::string out;
    int n = 0;
    for (const TDevInfo& d : rows) {
        std::string name = d.szName;
        // A TAB or line break left in a name would split its row into extra columns or lines.
        for (char& c : name)
            if (c == '\t' || c == '\r' || c == '\n') c = ' ';
        std::string mac;
        for (char c : d.szMac) {
            if (c == '-') continue;
            // A blank stands for a zero digit, so "0 -1a" comes out as "001A".
            if (c == ' ') c = '0';
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            mac += c;
        }
        out += std::to_string(++n) + "\t" + ExportSeries(d.nDevType) + "\t" + wire.Encode(name) + "\t" +
               d.szIP + "\t" + mac + "\r\n";
    }
    return out;
}
