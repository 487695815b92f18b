/*
 * Gathers length-prefixed units in one reused buffer, where m_size, not the vector's length, marks
 * the bytes in use. finish() only sets a flag, so its bytes stay readable until the next put()
 * starts again at 0.
 */
#include "h264vsofts/AccessUnitAssembler.h"

#include <algorithm>
#include <cstring>

void AccessUnitAssembler::put(const uint8_t* nal, int size) {
    if (m_finished) {
        m_size = 0;
        m_finished = false;
    }
    // Finishing with a null or empty unit adds nothing but still ends the access unit.
    if (!nal || size <= 0)
        return;
    const size_t need = m_size + 4 + size_t(size);
    if (need > m_pending.size())
        m_pending.resize(std::max(need, 2 * (m_size + size_t(size))));
    uint8_t* out = m_pending.data() + m_size;
    // A 300-byte unit gets the prefix 0, 0, 1, 44.
    out[0] = uint8_t(uint32_t(size) >> 24);
    out[1] = uint8_t(uint32_t(size) >> 16);
    out[2] = uint8_t(uint32_t(size) >> 8);
    out[3] = uint8_t(size);
    std::memcpy(out + 4, nal, size_t(size));
    m_size = need;
}

void AccessUnitAssembler::append(const uint8_t* nal, int size) {
    put(nal, size);
}

size_t AccessUnitAssembler::finish(const uint8_t* nal, int size) {
    put(nal, size);
    m_finished = true;
    return m_size;
}

void AccessUnitAssembler::clear() {
    m_size = 0;
    m_finished = false;
}
