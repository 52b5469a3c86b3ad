/*
 * Turns text commands into the life cycle of one network server: OnCommand receives START, STOP or
 * CLOSE and calls Start, Stop or RequestClose. The server object is made on the first start,
 * survives a stop and is released by Close. CLOSE itself only raises m_closing, which wakes
 * WaitForClose and makes later commands return 0. m_lock guards the server pointer and both flags.
 */
#include "server/host/harbeck_host.h"

#include <cstdio>
#include <cstring>

#include "server/host/server_database.h"

intptr_t CHarbeckHost::OnCommand(const COPY_DATA& command) {
    // The text up to its terminator, compared exactly.
    std::string text(command.data.begin(), command.data.end());
    // START followed by a zero and further bytes is cut to START.
    text.resize(strnlen(text.c_str(), text.size()));
    {
        // Released before the dispatch, because Start, Stop and RequestClose take m_lock again.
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
    port = CommandPort(port);
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_server) {
        Rewindo_Init(&m_server);
        if (!m_server) {
            fprintf(stderr, "START ROMATE SERVER FAIL!\n");  // no server can be made
            return;
        }
        Rewindo_SetAuthCallBack(m_server, AuthCallBack, m_database);
        Rewindo_SetDevListQueryCallBack(m_server, DevListQueryCallBack, m_database);
        Rewindo_SetRecQueryCallBack(m_server, RecQueryCallBack, m_database);
    }
    // A second START leaves the running server on its port.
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
    m_closeRequested.notify_all();
    // A repeated Close ends here, as the first one cleared the pointer.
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
    m_closing = true;  // a command arriving after "CLOSE" has begun is ignored
    m_closeRequested.notify_all();
}

void CHarbeckHost::WaitForClose() {
    std::unique_lock<std::mutex> lk(m_lock);
    // Returns at once if closing was requested before the wait began.
    m_closeRequested.wait(lk, [this] { return m_closing; });
}

bool CHarbeckHost::Started() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_started;
}

bool SendOwnStart(const std::string& title) {
    if (SendCopyData(title, CHarbeckHost::kDefaultPort, "START", 5) == 0) return true;
    fprintf(stderr, "START ROMATE SERVER FAIL!\n");
    return false;
}
