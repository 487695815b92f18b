#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

// The gallery's "messages" page: every message window and both hints, each a top-level window of
// its own as the program shows them, filled with the program's texts. Built hidden.
struct MessageShot {
    QString name; // the PNG's base name
    std::unique_ptr<QWidget> window;
};

std::vector<MessageShot> buildMessageWindows();
