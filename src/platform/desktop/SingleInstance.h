#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Keeps a second copy of the program from running: a lock file in the resources folder, held for
// the whole run (".ostrivane.lock", hidden so the log archive leaves it out). A lock left by a
// copy that died is taken over.
class SingleInstance {
public:
    explicit SingleInstance(const QString& resourcesFolder);
    ~SingleInstance();

    // True when another running copy holds the lock; the first call tries to take it.
    bool isSecondInstance();
    // Why the lock could not be taken when no other copy holds it (the lock file cannot be
    // created or read); empty when the lock is held by this copy or by another one.
    QString failure();

private:
    void tryOnce();

    std::unique_ptr<QLockFile> m_lock;
    QString m_path;
    bool m_tried = false;
    bool m_held = false;
    bool m_heldByAnother = false;
};
