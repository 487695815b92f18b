#pragma once

#include <cstddef>
#include <utility>

// What every CComPtr shares: the check behind its programming-error asserts.
class CComPtrBase {
protected:
    // Ends the process with the failed condition; kept in release builds, since using an empty
    // driver pointer or overwriting a held one would otherwise crash or leak far from the cause.
    [[noreturn]] static void assertionFailed(const char* condition);
};

// Holds one reference to a driver object. Copies add a reference, destruction and reassignment
// release the one held. A pointer taken from a creation function, or written through operator&,
// already carries its reference and is adopted as it is.
template <typename T> class CComPtr : public CComPtrBase {
public:
    CComPtr() = default;
    // Adopts `p` with the reference it carries.
    explicit CComPtr(T* p) : m_p(p) {}
    CComPtr(const CComPtr& other) : m_p(other.m_p) {
        if (m_p)
            m_p->AddRef();
    }
    CComPtr(CComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~CComPtr() { Release(); }

    CComPtr& operator=(const CComPtr& other) {
        if (other.m_p)
            other.m_p->AddRef();
        T* old = std::exchange(m_p, other.m_p);
        if (old)
            old->Release();
        return *this;
    }
    CComPtr& operator=(CComPtr&& other) noexcept {
        if (this != &other) {
            Release();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }

    // Adds a reference of its own to a pointer someone else keeps.
    static CComPtr share(T* p) {
        if (p)
            p->AddRef();
        return CComPtr(p);
    }

    T* operator->() const {
        if (m_p == nullptr)
            assertionFailed("p!=__null");
        return m_p;
    }
    // The slot an out-parameter of the driver writes into; the pointer must be empty.
    T** operator&() {
        if (m_p != nullptr)
            assertionFailed("p==__null");
        return &m_p;
    }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    void Release() {
        if (T* old = std::exchange(m_p, nullptr))
            old->Release();
    }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(m_p, nullptr); }

private:
    T* m_p = nullptr;
};
