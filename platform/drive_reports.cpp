/*
 * Keeps the latest report and the latest away reason of each letter in two maps under one lock,
 * joined only in Get, so either may be set first.
 */
#include "platform/drive_reports.h"

void CDriveReports::Set(char letter, const DriveReport& report) {
    std::lock_guard<std::mutex> g(m_lock);
    m_reports[letter] = report;
}

void CDriveReports::SetAwayReason(char letter, AwayReason why) {
    std::lock_guard<std::mutex> g(m_lock);
    m_awayReasons[letter] = why;
}

DriveReport CDriveReports::Get(char letter) const {
    std::lock_guard<std::mutex> g(m_lock);
    const auto found = m_reports.find(letter);
    DriveReport report = found == m_reports.end() ? DriveReport{} : found->second;
    // A reason outlives the absence it was set for, so it is used only while the report says Away.
    if (const auto why = m_awayReasons.find(letter);
        why != m_awayReasons.end() && report.health == DriveHealth::Away)
        report.away = why->second;
    return report;
}

void CDriveReports::Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_reports.clear();
    m_awayReasons.clear();
}

CDriveReports& DriveReports() {
    static CDriveReports reports;
    return reports;
}
