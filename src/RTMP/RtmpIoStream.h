#pragma once

#include <cstdint>
#include <memory>

// The byte buffer every RTMP byte passes through. Reads and writes are big-endian. While the
// continuation mode is on, writing inserts the one-byte header of a continuation chunk after every
// chunk-size data bytes and reading skips one byte at the same places; the message writers use this
// to chunk a body in one pass.
//
// Used by one thread at a time (the thread that owns the transport); no locks. Every failing
// operation sets the error flag, which stays set for the life of the buffer.
class RtmpIoStream {
public:
    static constexpr int kHeaderTableSize = 50;

    RtmpIoStream();
    ~RtmpIoStream();
    RtmpIoStream(const RtmpIoStream&) = delete;
    RtmpIoStream& operator=(const RtmpIoStream&) = delete;

    void Initialize(int size);
    void Clean();

    int Pos() const { return m_pos; }
    int Size() const { return m_size; }
    int Used() const { return m_used; }
    int Availible() const { return m_used - m_pos; }
    uint8_t* Buffer() const { return m_buffer.get(); }
    int Error() const { return m_error; }
    int CheckByteCode() const { return m_check_code; }
    int CheckedBytes() const { return m_check_total; }
    int CheckByteMax() const { return m_check_max; }

    void SetPos(int pos) { m_pos = pos; }
    void SetUsed(int used) { m_used = used; }
    void SetSize(int size) { m_size = size; }
    void SetCheckByteCode(uint8_t code) { m_check_code = code; }
    void SetCheckByteMax(int max) { m_check_max = max; }
    void SetCheckByteCount(int count) { m_check_count = count; }
    void StartCheckByte();
    void StopCheckByte() { m_check_mode = false; }

    uint8_t ReadByte();
    int ReadFlashWord();
    int ReadFlashInt3();
    uint32_t ReadFlashInt4();
    double ReadFlashDouble();
    int ReadBuffer(void* destination, int n);
    uint8_t PeekByte(int index);

    int WriteByte(uint8_t value);
    int WriteFlashWord(int value);
    int WriteFlashInt3(int value);
    int WriteFlashInt4(uint32_t value);
    int WriteFlashDouble(double value);
    int WriteBuffer(const void* source, int n);
    int PutByte(int index, uint8_t value);

    int DelleteByte(int index);
    int clear_old_buf();
    static void buffer_swap(void* bytes, int n);
    void IncreaseSize(int n);
    void CheckFreeSpace(int n);
    void CheckUsedFreeSize(int n);

    void get_last_header(int& form, int& chunkStreamId, int& timestamp, int& length, int& bodyOffset,
                         uint8_t& type, int& kind, int& messageStreamId, int key);
    void set_last_header(int form, int chunkStreamId, int timestamp, int length, int bodyOffset, uint8_t type,
                         int kind, int messageStreamId, int key);

    // Marks the buffer failed from outside, for faults that only a reader of the contents can see.
    void SetError() { m_error = 1; }

    // Nesting depth of the AMF0 containers being read; the readers refuse to go deeper than a bound.
    int& AmfDepth() { return m_amf_depth; }

private:
    struct LastHeader {
        int form;
        int chunkStreamId;
        int timestamp;
        int length;
        int bodyOffset;
        uint8_t type;
        int kind;
        int messageStreamId;
        int key;
        bool valid;
    };

    int fail();
    bool canRead(int extra) const { return m_pos + extra < m_size && m_pos + extra < m_used; }
    int ReadByteCheck();
    int WriteByteCheck(uint8_t value);
    void reallocate(int capacity, int keep);

    std::unique_ptr<uint8_t[]> m_buffer;
    int m_pos = 0;
    int m_size = 0;
    int m_used = 0;
    int m_error = 0;
    bool m_check_mode = false;
    int m_check_count = 0;
    int m_check_total = 0;
    uint8_t m_check_code = 0xC3;
    int m_check_max = 128;
    LastHeader m_headers[kHeaderTableSize] = {};
    int m_amf_depth = 0;
};
