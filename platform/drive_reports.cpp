#include "platform/drive_reports.h"

void CDriveReports::Set(char letter, const DriveReport& report) {
    std::lock_guard<std::mutex> g(m_lock);
    m_reports[letter] = report;
}

DriveReport CDriveReports::Get(char letter) const {
    std::lock_guard<std::mutex> g(m_lock);
    const auto found = m_reports.find(letter);
    return found == m_reports.end() ? DriveReport{} : found->second;
}

void CDriveReports::Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_reports.clear();
}

CDriveReports& DriveReports() {
    static CDriveReports reports;
    return reports;
}
