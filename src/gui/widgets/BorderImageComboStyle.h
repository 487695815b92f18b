#pragma once

#include "gui/widgets/ApplicationStyle.h"

#include <QFrame>
#include <QMargins>
#include <QProxyStyle>
#include <QStyleOptionComboBox>

// What the drop-downs whose sheets drew a border image get beside their faces, over Qt's "Windows"
// style: a read-only box's text field between the image's edges (10, 3, 30, 3 px), no frame around
// the popup, and hover repaints for the hover face.
class BorderImageComboStyle : public QProxyStyle {
public:
    static constexpr QMargins kEdges{10, 3, 30, 3};

    BorderImageComboStyle() : QProxyStyle(QStringLiteral("Windows")) {}

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        if (control == CC_ComboBox && sub == SC_ComboBoxEditField) {
            const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
            if (!box || !box->editable)
                return option->rect.marginsRemoved(kEdges);
        }
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        if (hint == SH_ComboBox_PopupFrameStyle)
            return QFrame::NoFrame;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }

    using QProxyStyle::polish;
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        widget->setAttribute(Qt::WA_Hover);
    }
};
