#pragma once
// A scripted camera behind the parameter dialog's SDK interface: records every call (thread-safe, the
// worker makes them) and answers as the test sets it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "client/settings/param_sdk.h"

class FakeQvSdk : public IQvSdk {
  public:
    // Script (set before the calls).
    QV_HANDLE nextHandle = 7;
    bool loginFails = false;
    bool previewFails = false;
    std::map<int, int> setFailsAt;  // command -> 1-based number of the SetConfig call of it that fails
    int setFailCode = -1;           // what such a call returns (QV_ERR_TIMEOUT: the answer never came)
    // When set, a login succeeds only where it says yes (a camera that has moved, or is not there yet).
    std::function<bool(const std::string& host, uint16_t port)> answersAt;
    // Answers GetConfig when set (the selector fields are in the buffer, as the page filled it).
    std::function<int(int command, void* buffer, int size)> onGet;
    // Answers GetConfig in its place when set, with the address and port the handle logged in at (a
    // camera that has moved, or another camera at the place asked).
    std::function<int(const std::string& host, uint16_t port, int command, void* buffer, int size)> onGetAt;
    QV_SUPPORT_ATTR attr{};  // what GetSupportAttr reports
    // Run at the start of the call when set (a camera that is slow to answer blocks in them).
    std::function<void()> onLogin;
    std::function<void(int command)> onSet;
    // Run at the start of SetConfig when set, with where the handle logged in and what is written; a
    // result other than 0 is the call's (the answer lost, a refusal).
    std::function<int(const std::string& host, uint16_t port, int command, const void* buffer, int size)> onSetAt;

    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> g(m_lock);
        return m_calls;
    }
    int Count(const std::string& name) const {
        int n = 0;
        for (const auto& c : Calls()) n += c == name;
        return n;
    }
    std::string lastHost;
    int lastPort = 0;

    QV_HANDLE Login(const char* host, const char*, const char*, uint16_t port, int* error) override {
        if (onLogin) onLogin();
        Note("Login");
        const bool there = !answersAt || answersAt(host, port);
        std::lock_guard<std::mutex> g(m_lock);
        lastHost = host;
        lastPort = port;
        if (loginFails || !there) {
            *error = -1;
            return 0;
        }
        m_places[nextHandle] = {host, port};
        return nextHandle++;
    }
    int Logout(QV_HANDLE) override { return Note("Logout"); }
    int RealPlay(QV_HANDLE, void*, const QV_REALPLAY_PARAM* p) override {
        Note("RealPlay");
        lastPlay = *p;
        return previewFails ? -1 : 0;
    }
    int StopRealPlay(QV_HANDLE) override { return Note("StopRealPlay"); }
    int GetConfig(QV_HANDLE h, int command, void* buffer, int size) override {
        Note("GetConfig");
        if (onGetAt) {
            std::pair<std::string, uint16_t> place;
            {
                std::lock_guard<std::mutex> g(m_lock);
                place = m_places[h];
            }
            return onGetAt(place.first, place.second, command, buffer, size);
        }
        if (onGet) return onGet(command, buffer, size);
        if (command == QV_CFG_DEVICE_INFO && size == 64) std::snprintf(static_cast<char*>(buffer), 64, "IPC-S6");
        return 0;
    }
    int SetConfig(QV_HANDLE h, int command, const void* buffer, int size) override {
        if (onSet) onSet(command);
        int result = 0;
        if (onSetAt) {
            std::pair<std::string, uint16_t> place;
            {
                std::lock_guard<std::mutex> g(m_lock);
                place = m_places[h];
            }
            result = onSetAt(place.first, place.second, command, buffer, size);
        }
        Note("SetConfig");
        std::lock_guard<std::mutex> g(m_lock);
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        m_written[command].push_back(bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>());
        const int n = ++m_sets[command];
        const auto it = setFailsAt.find(command);
        if (result != 0) return result;
        return it != setFailsAt.end() && it->second == n ? setFailCode : 0;
    }
    int GetSupportAttr(QV_HANDLE, QV_SUPPORT_ATTR* a) override {
        Note("GetSupportAttr");
        std::lock_guard<std::mutex> g(m_lock);
        *a = attr;
        return 0;
    }
    int SelectPic(QV_HANDLE, int, int) override { return Note("SelectPic"); }
    int MouseMove(QV_HANDLE, int, int, int, QV_RECT) override { return Note("MouseMove"); }
    int SetPenPixel(QV_HANDLE, int) override { return Note("SetPenPixel"); }
    int SetDrawCallBack(QV_HANDLE, QV_HANDLE, QV_DrawCallback, void*) override { return Note("SetDrawCallBack"); }
    int InputDrawData(QV_HANDLE, const QV_DRAW_ITEM*, int, int) override { return Note("InputDrawData"); }
    int EnablePic(QV_HANDLE, const char*, int, int) override { return Note("EnablePic"); }

    QV_REALPLAY_PARAM lastPlay{};

    // The records written with `command`, in order (refused ones included).
    template <class T>
    std::vector<T> Written(int command) const {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<T> out;
        const auto it = m_written.find(command);
        if (it == m_written.end()) return out;
        for (const auto& bytes : it->second) {
            T r{};
            if (bytes.size() == sizeof r) std::memcpy(&r, bytes.data(), sizeof r);
            out.push_back(r);
        }
        return out;
    }

  private:
    int Note(const char* name) {
        std::lock_guard<std::mutex> g(m_lock);
        m_calls.push_back(name);
        return 0;
    }
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::map<int, int> m_sets;
    std::map<QV_HANDLE, std::pair<std::string, uint16_t>> m_places;  // where each handle logged in
    std::map<int, std::vector<std::vector<uint8_t>>> m_written;
};
