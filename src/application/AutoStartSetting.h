#pragma once

#include <QString>
#include <QVariant>

// One recognised command-line option: its text up to and including "=", its type, the value
// given and the stored setting it replaced for the run.
struct AutoStartSetting {
    AutoStartSetting() = default;
    AutoStartSetting(const char* optionName, QMetaType::Type optionType)
        : name(QString::fromLatin1(optionName)), type(optionType) {}

    QString name;
    bool found = false;
    QMetaType::Type type = QMetaType::QString;
    QVariant value;
    QVariant savedValue;
};
