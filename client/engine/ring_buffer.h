#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

// Result codes shared by the ring buffer, the record writer's queue and the voice encoder.
inline constexpr uint32_t kRingNoBuffer = 0xA1888007;  // no buffer, or a null object
inline constexpr uint32_t kRingBadSize = 0xA1888008;   // a size of 0 or one that does not fit
inline constexpr uint32_t kRingEmpty = 0xA1888009;     // nothing queued
inline constexpr uint32_t kRingNoRoom = 0xA188800B;    // not enough room or not enough data

// A byte ring of fixed capacity holding variable-length entries in arrival order. An entry is
// {uint32 L = payload + 8, uint32 tag1, uint32 tag2, payload, pad to 4}; it occupies round4(L) + 4 bytes
// and may wrap at any 4-byte boundary. Every operation, including Reset, holds the lock, so emptying the
// ring from one thread never interleaves with an entry being taken or dropped on another.
class CRingBuffer {
  public:
    CRingBuffer() = default;
    CRingBuffer(const CRingBuffer&) = delete;
    CRingBuffer& operator=(const CRingBuffer&) = delete;

    // Capacity is rounded down to a multiple of 4.
    uint32_t Allocate(uint32_t capacity);
    void Free();

    // Queues one entry; *entrySize (optional) receives the bytes it occupies. A push needs strictly more
    // free space than the entry, so the ring never becomes completely full.
    uint32_t Push(const void* data, uint32_t length, uint32_t tag1, uint32_t tag2,
                  uint32_t* entrySize = nullptr);
    // The same for one entry whose payload is `head` followed by `data`, copied in once.
    uint32_t Push(const void* head, uint32_t headLength, const void* data, uint32_t length, uint32_t tag1,
                  uint32_t tag2, uint32_t* entrySize = nullptr);
    // Copies the oldest entry's tags and payload (round4(L) bytes from tag1 on) to `dest`, which holds
    // destSize bytes, and reports L. An entry that does not fit in destSize stays queued (kRingBadSize).
    uint32_t Pop(void* dest, uint32_t destSize, uint32_t* length);
    // L of the oldest entry.
    uint32_t PeekLength(uint32_t* length) const;
    uint32_t PeekTime(uint32_t* tag1) const;
    // Both tags of the oldest entry.
    uint32_t PeekTags(uint32_t* tag1, uint32_t* tag2) const;
    uint32_t DropOldest();
    void Reset();

    uint32_t Count() const;
    // Entries whose second tag is 0 (those a caller did not mark with it).
    uint32_t CountUntagged() const;
    uint32_t Capacity() const;
    uint32_t FreeSpace() const;
    uint32_t UsedSpace() const;
    uint64_t PushFailures() const;
    uint64_t BytesPushed() const;

  private:
    uint32_t FreeLocked() const;
    void CopyOut(uint32_t pos, void* dst, uint32_t n) const;
    void CopyIn(uint32_t pos, const void* src, uint32_t n);
    uint32_t ReadWord(uint32_t pos) const;
    // Takes the oldest entry of L bytes off the ring.
    void Remove(uint32_t l);
    uint32_t Advance(uint32_t pos, uint32_t n) const { return (pos + n) % m_capacity; }

    mutable std::mutex m_lock;
    std::vector<uint8_t> m_buffer;
    uint32_t m_capacity = 0;
    uint32_t m_write = 0;
    uint32_t m_read = 0;
    uint32_t m_count = 0;
    uint32_t m_tagged = 0;  // entries with a non-zero second tag
    uint64_t m_popFailures = 0, m_pushFailures = 0, m_bytesPushed = 0, m_bytesPopped = 0, m_popCalls = 0,
             m_pushCalls = 0;
};
