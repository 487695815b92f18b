#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

// The object model of the card drivers: reference-counted objects that hand out further
// interfaces by 16-byte identifiers. A result of 0 is success, a negative one a failure.

using HRESULT = int32_t;
using ULONG = uint32_t;

struct CFUUIDBytes {
    uint8_t bytes[16];
};
using REFIID = CFUUIDBytes;

inline bool operator==(const CFUUIDBytes& a, const CFUUIDBytes& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = int32_t(0x80000008);
constexpr HRESULT E_INVALIDARG = int32_t(0x80000003);
constexpr HRESULT E_NOINTERFACE = int32_t(0x80000004);
constexpr HRESULT E_POINTER = int32_t(0x80000005);
constexpr HRESULT E_OUTOFMEMORY = int32_t(0x80000002);
constexpr HRESULT E_ACCESSDENIED = int32_t(0x80000009);

// A four-character code: 'a' in the top byte, 'd' in the bottom one.
constexpr uint32_t FourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

// Identifiers of our own making: a family byte and an interface number, the rest fixed.
constexpr CFUUIDBytes CardInterfaceId(uint8_t family, uint8_t number) {
    return CFUUIDBytes{
        {0x6f, 0x73, 0x74, 0x72, 0x69, 0x76, 0x61, 0x6e, 0x65, 0x2d, 0x63, 0x61, 0x72, 0x64, family, number}};
}

constexpr CFUUIDBytes IID_IUnknown = CardInterfaceId(0, 0);

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// The reference count of a driver object: starts at one (the creator's reference) and deletes the
// object with its last release.
template <typename Interface> class CardRefCounted : public Interface {
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Answers this object for IUnknown and for `own`, E_NOINTERFACE for anything else.
    HRESULT answer(REFIID iid, void** object, const CFUUIDBytes& own) {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!(iid == own) && !(iid == IID_IUnknown))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }

private:
    std::atomic<ULONG> m_refs{1};
};
