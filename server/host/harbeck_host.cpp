#include "server/host/harbeck_host.h"

#include <cstdio>
#include <cstring>

#include "server/host/server_database.h"

intptr_t CHarbeckHost::OnCommand(const COPY_DATA& command) {
    // The text up to its terminator, compared exactly.
    const char* bytes = reinterpret_cast<const char*>(command.data.data());
    std::string text(bytes, strnlen(bytes, command.data.size()));
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_closing) return 0;
    }
    if (text == "START")
        Start(command.dwData);
    else if (text == "STOP")
        Stop();
    else if (text == "CLOSE")
        RequestClose();
    return 1;
}

void CHarbeckHost::Start(uint32_t port) {
    if (port == 0 || port > 65535) port = kDefaultPort;
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_server) {
        Rewindo_Init(&m_server);
        if (!m_server) return;
        Rewindo_SetAuthCallBack(m_server, AuthCallBack, m_database);
        Rewindo_SetDevListQueryCallBack(m_server, DevListQueryCallBack, m_database);
        Rewindo_SetRecQueryCallBack(m_server, RecQueryCallBack, m_database);
    }
    if (m_started) return;
    if (Rewindo_Start(m_server, static_cast<int>(port)) != 0)
        fprintf(stderr, "START ROMATE SERVER FAIL!\n");
    else
        m_started = true;
    printf("START SERVER, PORT:%u\n", port);
    fflush(stdout);
}

void CHarbeckHost::Stop() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_started) {
        Rewindo_Stop(m_server);
        m_started = false;
    }
    printf("STOP SERVER\n");
    fflush(stdout);
}

void CHarbeckHost::Close() {
    std::lock_guard<std::mutex> g(m_lock);
    m_closing = true;
    if (!m_server) return;
    if (m_started) Rewindo_Stop(m_server);
    Rewindo_Cleanup(m_server);
    m_server = nullptr;
    m_started = false;
    printf("EXIT SERVER\n");
    fflush(stdout);
}

void CHarbeckHost::RequestClose() {
    std::lock_guard<std::mutex> g(m_lock);
    m_closeAsked = true;
    m_closeRequested.notify_all();
}

void CHarbeckHost::WaitForClose() {
    std::unique_lock<std::mutex> lk(m_lock);
    m_closeRequested.wait(lk, [this] { return m_closeAsked; });
}

bool CHarbeckHost::Started() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_started;
}
