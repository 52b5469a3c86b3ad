#pragma once
// The opaque non-zero handles that libTunmar and libQVSDK give out for their connections.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace devproto {

template <typename T>
class CHandleTable {
  public:
    intptr_t Add(std::shared_ptr<T> item) {
        std::lock_guard lock(m_lock);
        intptr_t h = m_next++;
        m_items[h] = std::move(item);
        return h;
    }
    std::shared_ptr<T> Find(intptr_t h) const {
        std::lock_guard lock(m_lock);
        auto it = m_items.find(h);
        return it == m_items.end() ? nullptr : it->second;
    }
    // Removes the handle; the item, or null when the handle was unknown.
    std::shared_ptr<T> Take(intptr_t h) {
        std::lock_guard lock(m_lock);
        auto it = m_items.find(h);
        if (it == m_items.end()) return nullptr;
        std::shared_ptr<T> item = std::move(it->second);
        m_items.erase(it);
        return item;
    }
    std::vector<std::shared_ptr<T>> TakeAll() {
        std::lock_guard lock(m_lock);
        std::vector<std::shared_ptr<T>> all;
        for (auto& [h, item] : m_items) all.push_back(std::move(item));
        m_items.clear();
        return all;
    }

  private:
    mutable std::mutex m_lock;
    std::map<intptr_t, std::shared_ptr<T>> m_items;
    intptr_t m_next = 1;  // never reused, so a stale handle never reaches a newer connection
};

}  // namespace devproto
