#pragma once

#include <QMenu>

class HandledEvent;

// A QMenu that reports, through a HandledEvent, each time it is about to be shown (before its
// entries appear), so the owner can refresh them.
class Menu : public QMenu {
    Q_OBJECT
public:
    explicit Menu(QWidget* parent = nullptr);

public slots:
    void setActMenuItem(HandledEvent* handler) { actMenuItem = handler; }

private slots:
    void onActMenuItem();

private:
    HandledEvent* actMenuItem = nullptr;
};
