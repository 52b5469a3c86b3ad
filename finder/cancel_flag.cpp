/*
 * Answers whether the calling thread should give up, from a thread-local flag pointer and one
 * process-wide flag. Scopes save the thread's state and put it back, so they must end in reverse
 * order on the thread that made them. A commit overrides both stop requests until its scope ends.
 */
#include "finder/cancel_flag.h"

namespace {
thread_local const std::atomic<bool>* t_flag = nullptr;
thread_local bool t_finishOnceSent = false;  // inside a CFinishOnceSent scope
thread_local bool t_committed = false;       // its first request went out
std::atomic<bool> g_all{false};
std::atomic<int> g_committed{0};
}  // namespace

CCancelScope::CCancelScope(TCancelFlag flag)
    : m_flag(std::move(flag)),
      m_previous(t_flag),
      m_previousMode(t_finishOnceSent),
      m_previousCommitted(t_committed) {
    // A pool thread carries nothing of the task it ran before.
    t_flag = m_flag.get();
    t_finishOnceSent = false;
    t_committed = false;
}

CCancelScope::~CCancelScope() {
    t_flag = m_previous;
    t_finishOnceSent = m_previousMode;
    t_committed = m_previousCommitted;
}

bool CancelRequested() {
    if (t_committed) return false;
    return g_all.load() || (t_flag && t_flag->load());
}

void CancelAllWork() {
    g_all = true;
}

CFinishOnceSent::CFinishOnceSent() : m_previousMode(t_finishOnceSent), m_previousCommitted(t_committed) {
    t_finishOnceSent = true;
}

CFinishOnceSent::~CFinishOnceSent() {
    // Only the scope that was uncommitted at its start takes its commit off the count; an inner
    // one opened after the commit leaves it alone.
    if (t_committed && !m_previousCommitted) --g_committed;
    t_finishOnceSent = m_previousMode;
    t_committed = m_previousCommitted;
}

void NoteRequestSent() {
    if (!t_finishOnceSent || t_committed) return;
    t_committed = true;
    ++g_committed;
}

int CommittedWorkRunning() {
    return g_committed.load();
}
