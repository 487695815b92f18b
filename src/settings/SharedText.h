#pragma once

#include "Control/Mutex.h"

#include <mutex>
#include <string>

namespace settings {

// A text that several threads read and write (run-time names kept beside a level's settings, never
// stored in a file).
class SharedText {
public:
    std::string get() const {
        std::lock_guard<Mutex> lock(m_lock);
        return m_text;
    }
    void set(const std::string& text) {
        std::lock_guard<Mutex> lock(m_lock);
        m_text = text;
    }

private:
    mutable Mutex m_lock;
    std::string m_text;
};

} // namespace settings
