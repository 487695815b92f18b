#include "platform/desktop/SingleInstance.h"

#include <QLockFile>

SingleInstance::SingleInstance(const QString& resourcesFolder)
    : m_lock(std::make_unique<QLockFile>(resourcesFolder + QStringLiteral(".ostrivane.lock"))) {
    m_lock->setStaleLockTime(0); // a lock is stale only when its process is gone
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isSecondInstance() {
    if (!m_tried) {
        m_tried = true;
        m_held = m_lock->tryLock(0);
    }
    return !m_held;
}
