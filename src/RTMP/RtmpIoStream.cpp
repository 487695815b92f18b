/*
 * Reads and writes big-endian values in one owned buffer, where m_pos is the next byte, m_used the
 * end of the valid data and m_size the capacity. Failures set m_error, and reads then return a
 * default value, so a caller may decode several fields and check Error() once. In check mode the
 * byte m_check_code is inserted after each m_check_max payload bytes on writing and removed on
 * reading. A small table keeps the last header for each key.
 */
#include "RTMP/RtmpIoStream.h"

#include "Control/DebugLog.h"

#include <algorithm>
#include <cstring>
#include <utility>

RtmpIoStream::RtmpIoStream() = default;

RtmpIoStream::~RtmpIoStream() = default;

void RtmpIoStream::Initialize(int size) {
    // A size of 0 or less leaves no buffer and a capacity of 0, so later writes fail instead of
    // touching memory.
    m_buffer = size > 0 ? std::make_unique<uint8_t[]>(size_t(size)) : nullptr;
    m_pos = 0;
    m_size = size > 0 ? size : 0;
}

void RtmpIoStream::Clean() {
    m_pos = 0;
    m_used = 0;
}

void RtmpIoStream::StartCheckByte() {
    // Counting starts at the current position, so call this just before the first payload byte.
    m_check_mode = true;
    m_check_count = 0;
    m_check_total = 0;
}

int RtmpIoStream::fail() {
    m_error = 1;
    return 1;
}

// A continuation is always one byte: the type-3 header of a chunk stream id from 2 to 63.
int RtmpIoStream::ReadByteCheck() {
    if (!m_check_mode || m_check_count < m_check_max) {
        if (m_check_mode)
            ++m_check_count;
        return m_buffer[m_pos++];
    }
    // At a chunk boundary two bytes are needed, the continuation and the data byte after it.
    if (!canRead(1)) {
        fail();
        return -1;
    }
    ++m_check_total;
    m_check_code = m_buffer[m_pos++];
    // The byte returned below is already the first of the new chunk.
    m_check_count = 1;
    return m_buffer[m_pos++];
}

uint8_t RtmpIoStream::ReadByte() {
    if (!canRead(0)) {
        fail();
        return 0;
    }
    const int value = ReadByteCheck();
    // A failed read gives 0, which is also a valid byte; only the error flag tells them apart.
    return value < 0 ? 0 : uint8_t(value);
}

int RtmpIoStream::ReadFlashWord() {
    // The full width is tested first, so a value that is cut off consumes nothing.
    if (!canRead(1)) {
        fail();
        return 0;
    }
    // Read in its own statement because C++ does not fix the order in which the operands of | are
    // evaluated. The bytes 01 2C give 300.
    const int high = ReadByte();
    return (high << 8) | ReadByte();
}

int RtmpIoStream::ReadFlashInt3() {
    if (!canRead(2)) {
        fail();
        return 0;
    }
    int value = 0;
    for (int i = 0; i < 3; ++i)
        value = (value << 8) | ReadByte();
    return value;
}

uint32_t RtmpIoStream::ReadFlashInt4() {
    if (!canRead(3)) {
        fail();
        return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | ReadByte();
    return value;
}

double RtmpIoStream::ReadFlashDouble() {
    if (!canRead(7)) {
        fail();
        return 1.0;
    }
    // Building the bits in an integer makes the result independent of the host's byte order;
    // memcpy then reinterprets them as a double.
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | ReadByte();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int RtmpIoStream::ReadBuffer(void* destination, int n) {
    // On failure nothing is copied and the position stays where it was.
    if (n < 0 || m_pos + n > m_size || m_pos + n > m_used)
        return fail();
    if (n > 0)
        std::memcpy(destination, m_buffer.get() + m_pos, size_t(n));
    m_pos += n;
    return 0;
}

uint8_t RtmpIoStream::PeekByte(int index) {
    if (index < 0 || index >= m_size) {
        fail();
        return 0;
    }
    return m_buffer[index];
}

int RtmpIoStream::WriteByteCheck(uint8_t value) {
    // The continuation is written just before the next byte, not after a full chunk, so a message
    // that ends exactly on a boundary gets no stray one.
    if (m_check_mode && m_check_count >= m_check_max) {
        if (m_pos >= m_size)
            return fail();
        ++m_check_total;
        m_check_count = 0;
        m_buffer[m_pos++] = m_check_code;
    }
    if (m_pos >= m_size)
        return fail();
    m_buffer[m_pos++] = value;
    if (m_check_mode)
        ++m_check_count;
    return 0;
}

int RtmpIoStream::WriteByte(uint8_t value) {
    return WriteByteCheck(value);
}

int RtmpIoStream::WriteFlashWord(int value) {
    // Tests the room for the value alone; if a continuation falls inside it, WriteByteCheck tests
    // again for each byte.
    if (m_pos + 1 >= m_size)
        return fail();
    if (WriteByteCheck(uint8_t(value >> 8)))
        return 1;
    return WriteByteCheck(uint8_t(value));
}

int RtmpIoStream::WriteFlashInt3(int value) {
    if (m_pos + 2 >= m_size)
        return fail();
    for (int shift = 16; shift >= 0; shift -= 8)
        if (WriteByteCheck(uint8_t(value >> shift)))
            return 1;
    return 0;
}

int RtmpIoStream::WriteFlashInt4(uint32_t value) {
    if (m_pos + 3 >= m_size)
        return fail();
    for (int shift = 24; shift >= 0; shift -= 8)
        if (WriteByteCheck(uint8_t(value >> shift)))
            return 1;
    return 0;
}

int RtmpIoStream::WriteFlashDouble(double value) {
    if (m_pos + 7 >= m_size)
        return fail();
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8)
        if (WriteByteCheck(uint8_t(bits >> shift)))
            return 1;
    return 0;
}

int RtmpIoStream::WriteBuffer(const void* source, int n) {
    if (n <= 0)
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    if (!m_check_mode) {
        if (m_pos + n > m_size)
            return fail();
        std::memcpy(m_buffer.get() + m_pos, bytes, size_t(n));
        m_pos += n;
        return 0;
    }
    while (n > 0) {
        // With a maximum of 128, a count of 100 and 200 bytes to write, the pieces are 28, 128 and
        // 44 with two continuations between them, 202 bytes in all. If the chunk is already full,
        // the piece is 0 and the continuation comes first.
        const int piece = std::min(n, m_check_max - m_check_count);
        // One byte is reserved for a continuation, even for the last piece, which writes none.
        if (m_pos + piece + 1 > m_size)
            return fail();
        std::memcpy(m_buffer.get() + m_pos, bytes, size_t(piece));
        m_pos += piece;
        m_check_count += piece;
        bytes += piece;
        n -= piece;
        if (n > 0) {
            ++m_check_total;
            m_check_count = 0;
            m_buffer[m_pos++] = m_check_code;
        }
    }
    return 0;
}

int RtmpIoStream::PutByte(int index, uint8_t value) {
    // Only bytes within the used data can be patched; the position does not move.
    if (index < 0 || index >= m_size || index >= m_used)
        return fail();
    m_buffer[index] = value;
    return 0;
}

// Returns 1 on success and 0 on failure, unlike the write methods, where 0 means success. With 10
// bytes used, deleting index 3 moves the last 6 down by one.
int RtmpIoStream::DelleteByte(int index) {
    if (index < 0 || index >= m_size || index >= m_used) {
        fail();
        return 0;
    }
    std::memmove(m_buffer.get() + index, m_buffer.get() + index + 1, size_t(m_used - index - 1));
    --m_used;
    return 1;
}

// Moves the unread bytes to the front to make room for more input: position 300 with 500 used
// leaves 200 at index 0. Indexes and pointers taken earlier no longer match.
int RtmpIoStream::clear_old_buf() {
    const int rest = std::max(0, m_used - m_pos);
    if (m_pos > 0 && rest > 0)
        std::memmove(m_buffer.get(), m_buffer.get() + m_pos, size_t(rest));
    m_used = rest;
    m_pos = 0;
    return m_used;
}

void RtmpIoStream::buffer_swap(void* bytes, int n) {
    uint8_t* p = static_cast<uint8_t*>(bytes);
    for (int i = 0, j = n - 1; i < j; ++i, --j)
        std::swap(p[i], p[j]);
}

// The first keep bytes survive and the rest is uninitialized. keep must fit both the old and the
// new buffer, and pointers from Buffer() become invalid.
void RtmpIoStream::reallocate(int capacity, int keep) {
    auto storage = std::make_unique_for_overwrite<uint8_t[]>(size_t(capacity));
    if (m_buffer && keep > 0)
        std::memcpy(storage.get(), m_buffer.get(), size_t(keep));
    m_buffer = std::move(storage);
    m_size = capacity;
}

void RtmpIoStream::IncreaseSize(int n) {
    reallocate(m_size + n + 1, std::min(m_used, m_size));
}

void RtmpIoStream::CheckFreeSpace(int n) {
    // The extra eighth leaves room for continuation bytes: n = 1000 asks for 1127.
    const int need = n + n / 8 + 2;
    if (m_size - m_pos >= need)
        return;
    // Made for writing at the position, so growing keeps only the bytes before it.
    reallocate(m_pos + need + 1, m_pos);
}

void RtmpIoStream::CheckUsedFreeSize(int n) {
    const int need = n + n / 8 + 2;
    if (m_size - m_used >= need)
        return;
    // Made for appending behind the received data, so all used bytes are kept.
    reallocate(m_used + need + 1, m_used);
}

void RtmpIoStream::get_last_header(int& form, int& chunkStreamId, int& timestamp, int& length,
                                   int& bodyOffset, uint8_t& type, int& kind, int& messageStreamId, int key) {
    // An unknown key is logged and answered with the values of the first slot.
    const LastHeader* entry = &m_headers[0];
    bool found = false;
    for (const LastHeader& h : m_headers) {
        if (h.valid && h.key == key) {
            entry = &h;
            found = true;
            break;
        }
    }
    if (!found)
        DebugLog("ERROR TO GET RTMP HEADER %d", key);
    form = entry->form;
    chunkStreamId = entry->chunkStreamId;
    timestamp = entry->timestamp;
    length = entry->length;
    bodyOffset = entry->bodyOffset;
    type = entry->type;
    kind = entry->kind;
    messageStreamId = entry->messageStreamId;
}

void RtmpIoStream::set_last_header(int form, int chunkStreamId, int timestamp, int length, int bodyOffset,
                                   uint8_t type, int kind, int messageStreamId, int key) {
    LastHeader* entry = nullptr;
    // An existing entry is looked for before a free slot, so that a key never takes two. When the
    // table is full, the first slot is overwritten.
    for (LastHeader& h : m_headers)
        if (h.valid && h.key == key) {
            entry = &h;
            break;
        }
    if (!entry)
        for (LastHeader& h : m_headers)
            if (!h.valid) {
                entry = &h;
                break;
            }
    if (!entry) {
        DebugLog("ERROR TO SET RTMP HEADER %d", key);
        entry = &m_headers[0];
    }
    *entry = {form, chunkStreamId, timestamp, length, bodyOffset, type, kind, messageStreamId, key, true};
}
