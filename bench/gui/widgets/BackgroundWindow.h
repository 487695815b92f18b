#pragma once

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

// A frameless, translucent window that paints, for each paint event, that part of its background
// picture: the plain window the window benchmarks hold theirs against.
class BackgroundWindow : public QWidget {
public:
    BackgroundWindow(const QPixmap& background, const QSize& size) : m_background(background) {
        setAttribute(Qt::WA_TranslucentBackground);
        setWindowFlags(Qt::FramelessWindowHint);
        resize(size);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.drawPixmap(event->rect(), m_background, event->rect());
    }

private:
    QPixmap m_background;
};
