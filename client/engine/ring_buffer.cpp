/*
 * Passes variable-length entries, oldest first, between threads by copying them through one
 * circular byte array. An entry is a length word, two tag words, the payload and zero padding up
 * to a multiple of four. Push appends at m_write; Pop and DropOldest take from m_read and both go
 * through Remove, which keeps the counts in step. One mutex guards positions, counts and bytes,
 * and the helpers that do not lock expect it held. Push takes nothing until Allocate has
 * succeeded.
 */
#include "client/engine/ring_buffer.h"

#include <cstring>
#include <new>

namespace {
constexpr uint32_t Round4(uint32_t n) {
    return (n + 3u) & ~3u;
}
}  // namespace

uint32_t CRingBuffer::Allocate(uint32_t capacity) {
    // Rounded down, so 1003 gives 1000; entry sizes are multiples of four too, which keeps both
    // positions aligned. A request below 4 is refused with the present buffer untouched.
    capacity &= ~3u;
    if (capacity == 0) return kRingBadSize;
    std::lock_guard<std::mutex> g(m_lock);
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    // Stays 0 if the allocation throws, so Push and Pop then answer kRingNoBuffer.
    m_capacity = 0;
    try {
        m_buffer.assign(capacity, 0);
    } catch (const std::bad_alloc&) {
        return kRingNoBuffer;
    }
    m_capacity = capacity;
    m_write = m_read = m_count = m_tagged = 0;
    m_popFailures = m_pushFailures = m_bytesPushed = m_bytesPopped = m_popCalls = m_pushCalls = 0;
    return 0;
}

void CRingBuffer::Free() {
    std::lock_guard<std::mutex> g(m_lock);
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_capacity = m_write = m_read = m_count = m_tagged = 0;
}

uint32_t CRingBuffer::FreeLocked() const {
    // Equal positions are read as empty only through the count; Push never lets them meet while
    // entries are queued.
    if (m_count == 0) return m_capacity;
    if (m_read > m_write) return m_read - m_write;
    return m_capacity - (m_write - m_read);
}

void CRingBuffer::CopyOut(uint32_t pos, void* dst, uint32_t n) const {
    // A run past the end continues at offset 0: with capacity 40, 12 bytes from position 32 are 8
    // there and 4 at the start.
    uint32_t first = std::min(n, m_capacity - pos);
    std::memcpy(dst, m_buffer.data() + pos, first);
    if (n > first) std::memcpy(static_cast<uint8_t*>(dst) + first, m_buffer.data(), n - first);
}

void CRingBuffer::CopyIn(uint32_t pos, const void* src, uint32_t n) {
    uint32_t first = std::min(n, m_capacity - pos);
    std::memcpy(m_buffer.data() + pos, src, first);
    if (n > first) std::memcpy(m_buffer.data(), static_cast<const uint8_t*>(src) + first, n - first);
}

uint32_t CRingBuffer::ReadWord(uint32_t pos) const {
    uint32_t v;
    CopyOut(pos, &v, 4);
    return v;
}

uint32_t CRingBuffer::Push(const void* data, uint32_t length, uint32_t tag1, uint32_t tag2,
                           uint32_t* entrySize) {
    return Push(nullptr, 0, data, length, tag1, tag2, entrySize);
}

uint32_t CRingBuffer::Push(const void* head, uint32_t headLength, const void* data, uint32_t length,
                           uint32_t tag1, uint32_t tag2, uint32_t* entrySize) {
    if ((data == nullptr && length != 0) || (head == nullptr && headLength != 0)) return kRingEmpty;
    std::lock_guard<std::mutex> g(m_lock);
    ++m_pushCalls;
    if (m_capacity == 0) return kRingNoBuffer;
    // Tested by subtraction, before the lengths are added, because their 32-bit sum could wrap and
    // look small.
    if (length > m_capacity || headLength > m_capacity - length) {
        ++m_pushFailures;
        return kRingNoRoom;
    }
    // The stored length counts the two tags but neither itself nor the padding: 5 payload bytes
    // give l = 13, padded to 16, and 20 bytes in the ring.
    const uint32_t l = headLength + length + 8;
    const uint32_t size = Round4(l) + 4;
    // An exact fit is refused as well: it would bring m_write onto m_read, which FreeLocked would
    // take for a wholly free ring.
    if (FreeLocked() <= size) {
        ++m_pushFailures;
        return kRingNoRoom;
    }
    uint32_t header[3] = {l, tag1, tag2};
    uint32_t pos = m_write;
    CopyIn(pos, header, sizeof header);
    pos = Advance(pos, sizeof header);
    if (headLength) CopyIn(pos, head, headLength);
    pos = Advance(pos, headLength);
    if (length) CopyIn(pos, data, length);
    pos = Advance(pos, length);
    const uint32_t pad = Round4(l) - l;
    if (pad) {
        static const uint8_t zeros[4] = {};
        CopyIn(pos, zeros, pad);
    }
    m_write = Advance(m_write, size);
    ++m_count;
    if (tag2 != 0) ++m_tagged;
    m_bytesPushed += headLength + length;
    if (entrySize) *entrySize = size;
    return 0;
}

uint32_t CRingBuffer::Pop(void* dest, uint32_t destSize, uint32_t* length) {
    std::lock_guard<std::mutex> g(m_lock);
    ++m_popCalls;
    if (m_capacity == 0) return kRingNoBuffer;
    if (m_count == 0) {
        ++m_popFailures;
        return kRingEmpty;
    }
    const uint32_t l = ReadWord(m_read);
    const uint32_t size = Round4(l) + 4;
    // A length that cannot hold the tags, or reaches past the used bytes, is not followed; the
    // entry stays queued.
    if (l < 8 || size > m_capacity - FreeLocked()) {
        ++m_popFailures;
        return kRingNoRoom;
    }
    // The padding is copied too, so dest needs the rounded length. Too small a buffer leaves the
    // entry in place for another try.
    if (Round4(l) > destSize) return kRingBadSize;
    CopyOut(Advance(m_read, 4), dest, Round4(l));
    Remove(l);
    m_bytesPopped += l - 8;
    // Includes the 8 tag bytes that come first in dest; the payload is l - 8 bytes.
    if (length) *length = l;
    return 0;
}

uint32_t CRingBuffer::PeekLength(uint32_t* length) const {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_count == 0) return kRingNoRoom;
    *length = ReadWord(m_read);
    return 0;
}

uint32_t CRingBuffer::PeekTime(uint32_t* tag1) const {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_count == 0) return kRingNoRoom;
    *tag1 = ReadWord(Advance(m_read, 4));
    return 0;
}

uint32_t CRingBuffer::PeekTags(uint32_t* tag1, uint32_t* tag2) const {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_count == 0) return kRingNoRoom;
    *tag1 = ReadWord(Advance(m_read, 4));
    *tag2 = ReadWord(Advance(m_read, 8));
    return 0;
}

void CRingBuffer::Remove(uint32_t l) {
    // Tag2 has to be read before m_read moves on, as it decides whether the tagged count drops.
    if (ReadWord(Advance(m_read, 8)) != 0) --m_tagged;
    m_read = Advance(m_read, Round4(l) + 4);
    --m_count;
}

uint32_t CRingBuffer::DropOldest() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_count == 0) return kRingNoRoom;
    Remove(ReadWord(m_read));
    return 0;
}

void CRingBuffer::Reset() {
    std::lock_guard<std::mutex> g(m_lock);
    // Empties the ring without clearing its bytes; the capacity and the running totals stay.
    m_read = m_write;
    m_count = 0;
    m_tagged = 0;
}

uint32_t CRingBuffer::Count() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_count;
}
uint32_t CRingBuffer::CountUntagged() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_count - m_tagged;
}
uint32_t CRingBuffer::Capacity() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_capacity;
}
uint32_t CRingBuffer::FreeSpace() const {
    std::lock_guard<std::mutex> g(m_lock);
    return FreeLocked();
}
uint32_t CRingBuffer::UsedSpace() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_capacity - FreeLocked();
}
uint64_t CRingBuffer::PushFailures() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_pushFailures;
}
uint64_t CRingBuffer::BytesPushed() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_bytesPushed;
}
