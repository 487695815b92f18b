#pragma once

#include <QAction>

class HandledEvent;

// A QAction that reports its triggering through a HandledEvent.
class MenuAction : public QAction {
    Q_OBJECT
public:
    MenuAction(const QString& caption, QWidget* parent);

public slots:
    void setActMenuItem(HandledEvent* handler) { actMenuItem = handler; }

private slots:
    void onActMenuItem();

private:
    HandledEvent* actMenuItem = nullptr;
};
