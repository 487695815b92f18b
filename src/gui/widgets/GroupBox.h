#pragma once

#include <QButtonGroup>

// The group of mutually exclusive buttons of a window; built without a parent, owned by its window.
class GroupBox : public QButtonGroup {
    Q_OBJECT
public:
    GroupBox() : QButtonGroup(nullptr) {}
};
