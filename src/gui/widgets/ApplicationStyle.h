#pragma once

#include <QApplication>
#include <QPointer>

// One style of type `Style` for the whole application, made at its first use and owned by the
// application object (so it goes with it and is made again for a new one).
template <class Style> Style* applicationStyle() {
    static QPointer<Style> style;
    if (!style) {
        style = new Style;
        style->setParent(qApp);
    }
    return style;
}
