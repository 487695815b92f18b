#include "gui/widgets/SkinnedComboBox.h"

#include "gui/widgets/SkinCache.h"

#include <QApplication>
#include <QFrame>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionComboBox>
#include <qdrawutil.h>

namespace {

constexpr QMargins kEdges{10, 3, 30, 3};
const QString kSkinPath = QStringLiteral(":/res/transp/combo_box/combo_box");

// What the sheet's rules give the box beside its face: the text between the edges, no frame around
// the popup, hover repaints.
class SkinnedComboStyle : public QProxyStyle {
public:
    SkinnedComboStyle() : QProxyStyle(QStringLiteral("Windows")) {}

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        if (control == CC_ComboBox && sub == SC_ComboBoxEditField)
            return option->rect.marginsRemoved(kEdges);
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

SkinnedComboStyle* skinnedComboStyle() {
    static QPointer<SkinnedComboStyle> style;
    if (!style) {
        style = new SkinnedComboStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

SkinnedComboBox::SkinnedComboBox(QWidget* parent) : QComboBoxRightIcon(parent) {
    makePopupOnFirstShow(QSize(16, 16));
    setStyle(skinnedComboStyle());
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(10);
    setFont(font);
    QPalette colours = palette();
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
        colours.setColor(QPalette::Active, role, Qt::white);
        colours.setColor(QPalette::Inactive, role, Qt::white);
        colours.setColor(QPalette::Disabled, role, QColor(0x30, 0x30, 0x30));
    }
    colours.setColor(QPalette::Disabled, QPalette::Light, QColor(0, 0, 0, 0));
    setPalette(colours);
    skinPopupOnFirstShow();
}

const QPixmap& SkinnedComboBox::face(Face which, qreal ratio) {
    const int generation = SkinCache::instance().generation();
    if (facesSize != size() || facesRatio != ratio || facesGeneration != generation) {
        for (QPixmap& drawn : faces)
            drawn = QPixmap();
        facesSize = size();
        facesRatio = ratio;
        facesGeneration = generation;
    }
    QPixmap& drawn = faces[which];
    if (drawn.isNull()) {
        static constexpr const char* kSuffix[FaceCount] = {"_n.png", "_h.png", "_p.png", "_d.png"};
        const QPixmap skin =
            QPixmap::fromImage(SkinCache::instance().image(kSkinPath + QLatin1String(kSuffix[which])));
        // At the resolution of the device painted on, as the sheet draws.
        QImage picture((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        qDrawBorderPixmap(&painter, rect(), kEdges, skin, skin.rect(), kEdges);
        painter.end();
        drawn = QPixmap::fromImage(std::move(picture));
    }
    return drawn;
}

void SkinnedComboBox::paintEvent(QPaintEvent*) {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    Face which = Normal;
    if (option.state & QStyle::State_On)
        which = Pressed;
    else if (!(option.state & QStyle::State_Enabled))
        which = Disabled;
    else if (option.state & QStyle::State_MouseOver)
        which = Hover;
    QPainter painter(this);
    // The scale the painter draws at: the device's pixel ratio, or 1 when rendered into a picture.
    painter.drawPixmap(0, 0, face(which, painter.deviceTransform().m11()));
    if (option.currentText.isEmpty())
        return;
    // Where the base style puts the text: the sheet names no padding, so it leaves the label to it.
    const QRect field = skinnedComboStyle()->baseStyle()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                         QStyle::SC_ComboBoxEditField, this);
    painter.setClipRect(field);
    painter.setPen(option.palette.color(QPalette::Text));
    const Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    if (KeptTextLine::drawable(option.currentText))
        text.draw(painter, field.adjusted(1, 0, -1, 0), alignment, option.currentText);
    else
        painter.drawText(field.adjusted(1, 0, -1, 0), int(alignment), option.currentText);
}
