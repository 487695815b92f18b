#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Gathers the NAL units of one access unit in the form RTMP and MP4 carry: each unit preceded by
// its size as a 4-byte big-endian number. The buffer grows by doubling and is kept for reuse.
class AccessUnitAssembler {
public:
    void append(const uint8_t* nal, int size);
    // Ends the access unit with `nal` and answers its size; its bytes are at data() until the next
    // append or finish.
    size_t finish(const uint8_t* nal, int size);
    const uint8_t* data() const { return m_pending.data(); }
    void clear();
    size_t pendingSize() const { return m_finished ? 0 : m_size; }

private:
    void put(const uint8_t* nal, int size);

    std::vector<uint8_t> m_pending;
    size_t m_size = 0;
    bool m_finished = false;
};
