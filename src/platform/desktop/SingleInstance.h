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

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_tried = false;
    bool m_held = false;
};
