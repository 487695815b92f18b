#include "platform/desktop/SingleInstance.h"

#include <QLockFile>

SingleInstance::SingleInstance(const QString& resourcesFolder)
    : m_lock(std::make_unique<QLockFile>(resourcesFolder + QStringLiteral(".ostrivane.lock"))),
      m_path(resourcesFolder + QStringLiteral(".ostrivane.lock")) {
    m_lock->setStaleLockTime(0); // a lock is stale only when its process is gone
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::tryOnce() {
    if (m_tried)
        return;
    m_tried = true;
    m_held = m_lock->tryLock(0);
    // Qt also answers "lock failed" for a lock file it cannot read (a folder in its place, say):
    // only a lock that names its holder is another copy's.
    qint64 holder = 0;
    QString host;
    QString application;
    m_heldByAnother = !m_held && m_lock->error() == QLockFile::LockFailedError &&
                      m_lock->getLockInfo(&holder, &host, &application) && holder > 0;
}

bool SingleInstance::isSecondInstance() {
    tryOnce();
    return m_heldByAnother;
}

QString SingleInstance::failure() {
    tryOnce();
    if (m_held || m_heldByAnother)
        return {};
    if (m_lock->error() == QLockFile::PermissionError)
        return QStringLiteral("The lock file %1 cannot be created: permission denied.").arg(m_path);
    return QStringLiteral("The lock file %1 cannot be created or read.").arg(m_path);
}
