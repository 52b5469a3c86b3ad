/*
 * Steps through the named groups in either direction and counts ticks towards the next timed
 * switch. SetNamed must run before Start or Step, since both refuse on the name count it keeps. A
 * due tick only reports; the caller then asks Step for the group and hands it back through
 * SetCurrent.
 */
#include "group_rotation.h"

namespace liveview {

int LayoutForSplit(int split) {
    switch (split) {
    case 1: return 1;
    case 4: return 2;
    case 6: return 16;
    case 8: return 18;
    case 9: return 3;
    case 16: return 4;
    default: return 2;
    }
}

const wchar_t* RotaRefusal(RotaStart result) {
    switch (result) {
    case RotaStart::Started: return nullptr;
    case RotaStart::NotGroupMode: return L"Please switch to the packet!";
    case RotaStart::NoGroups: return L"Please add a group!";
    case RotaStart::OneGroup:
        return L"The number of groups less than 2 groups, not to cut through the operation!";
    case RotaStart::TooShort: return L"The switching interval must be at least 5 seconds!";
    }
    return nullptr;
}

void GroupRotation::SetNamed(const std::array<bool, kGroupCopies>& named) {
    m_named = named;
    m_namedCount = 0;
    for (bool n : named) m_namedCount += n ? 1 : 0;
}

int GroupRotation::Step(bool next) {
    m_ticks = 0;
    if (m_namedCount < 2) return -1;
    // Adding 19 modulo 20 steps back without going negative: from group 0 the previous one is (0 +
    // 19) % 20 = 19.
    int index = m_current < 0 ? (next ? 0 : kGroupCopies - 1)
                              : (m_current + (next ? 1 : kGroupCopies - 1)) % kGroupCopies;
    for (int i = 0; i < kGroupCopies; ++i) {
        if (m_named[index]) return index;
        index = (index + (next ? 1 : kGroupCopies - 1)) % kGroupCopies;
    }
    return -1;
}

RotaStart GroupRotation::Start(bool groupMode, int rotaLength) {
    // A refusal leaves a rotation that is already running untouched.
    if (!groupMode) return RotaStart::NotGroupMode;
    if (m_namedCount == 0) return RotaStart::NoGroups;
    if (rotaLength < 5) return RotaStart::TooShort;
    if (m_namedCount < 2) return RotaStart::OneGroup;
    m_rotaLength = rotaLength;
    m_ticks = 0;
    m_running = true;
    return RotaStart::Started;
}

bool GroupRotation::tick() {
    if (!m_running) return false;
    // Two ticks make a second, so 5 seconds is due on the tenth call.
    if (++m_ticks < m_rotaLength * 2) return false;
    m_ticks = 0;
    return true;
}

}  // namespace liveview
