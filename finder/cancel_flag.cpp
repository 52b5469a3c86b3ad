#include "finder/cancel_flag.h"

namespace {
thread_local const std::atomic<bool>* t_flag = nullptr;
std::atomic<bool> g_all{false};
}  // namespace

CCancelScope::CCancelScope(TCancelFlag flag) : m_flag(std::move(flag)), m_previous(t_flag) {
    t_flag = m_flag.get();
}

CCancelScope::~CCancelScope() {
    t_flag = m_previous;
}

bool CancelRequested() {
    return g_all.load() || (t_flag && t_flag->load());
}

void CancelAllWork() {
    g_all = true;
}
