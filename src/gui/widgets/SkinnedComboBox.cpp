#include "gui/widgets/SkinnedComboBox.h"

#include "gui/widgets/ImageUtils.h"

#include "gui/widgets/BorderImageComboStyle.h"
#include "gui/widgets/SkinCache.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <qdrawutil.h>

namespace {

constexpr QMargins kEdges = BorderImageComboStyle::kEdges;
constexpr QMargins kEditableEdges{10, 0, 0, 0};
// The editable box's drop-down button, against its top right corner.
constexpr QSize kDropDown{22, 20};
constexpr const char* kSuffix[] = {"_n.png", "_h.png", "_p.png", "_d.png"};

QRect dropDownRect(const QRect& box) {
    return QRect(box.right() - kDropDown.width() + 1, box.top(), kDropDown.width(), kDropDown.height());
}

QPixmap skinPixmap(const QString& path) {
    return QPixmap::fromImage(SkinCache::instance().image(path));
}

// What the sheets' rules give the boxes beside their faces: the read-only box's text field between
// the edges, the editable box's line edit and button where the sheet puts them, no frame around the
// popup, hover repaints.
class SkinnedComboStyle : public BorderImageComboStyle {
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (control == CC_ComboBox && box && box->editable) {
            if (sub == SC_ComboBoxEditField)
                return option->rect.adjusted(0, 0, -kDropDown.width(), 0);
            if (sub == SC_ComboBoxArrow)
                return dropDownRect(option->rect);
        }
        return BorderImageComboStyle::subControlRect(control, option, sub, widget);
    }
};

SkinnedComboStyle* skinnedComboStyle() {
    return applicationStyle<SkinnedComboStyle>();
}

} // namespace

SkinnedComboBox::SkinnedComboBox(QWidget* parent, Kind kind) : QComboBoxRightIcon(parent), kind(kind) {
    makePopupOnFirstShow(QSize(16, 16));
    setStyle(skinnedComboStyle());
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(10);
    if (kind == ReadOnly)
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
    if (kind == Editable) {
        setEditable(true);
        QLineEdit* edit = lineEdit();
        font.setWeight(QFont::Bold);
        edit->setFont(font);
        applyEditColours();
        // The line edit made the popup already: its scroll bar takes its skin now, before the list is
        // laid out, as under the sheet.
        QScrollBar* bar = view()->verticalScrollBar();
        bar->setStyle(comboWindowsStyle());
        bar->setStyleSheet(readStyleSheet(QStringLiteral(":/res/transp/qss/combobox_scroll.qss")));
    }
}

void SkinnedComboBox::applyEditColours() {
    QLineEdit* edit = lineEdit();
    QPalette text = edit->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor colour = group == QPalette::Disabled ? QColor(0x30, 0x30, 0x30) : QColor(Qt::white);
        text.setColor(group, QPalette::Text, colour);
        QColor placeholder = colour;
        placeholder.setAlpha(128);
        text.setColor(group, QPalette::PlaceholderText, placeholder);
        // The face shows through, as the sheet leaves the edit's panel undrawn.
        text.setColor(group, QPalette::Base, QColor(0, 0, 0, 0));
    }
    edit->setPalette(text);
}

void SkinnedComboBox::changeEvent(QEvent* event) {
    QComboBoxRightIcon::changeEvent(event);
    // The box hands its palette to its line edit on a change.
    if (event->type() == QEvent::PaletteChange && kind == Editable && lineEdit())
        applyEditColours();
}

void SkinnedComboBox::loadSkins() {
    const int generation = SkinCache::instance().generation();
    if (generation == skinsGeneration)
        return;
    skinsGeneration = generation;
    const QString common = QStringLiteral(":/res/transp/combo_box/common/");
    for (int i = 0; i < FaceCount; ++i)
        dropDowns[i] = kind == Editable ? skinPixmap(common + QStringLiteral("dropdown") + QLatin1String(kSuffix[i]))
                                        : QPixmap();
    dropDownOpen = kind == Editable ? skinPixmap(common + QStringLiteral("combo_box_p.png")) : QPixmap();
}

const QPixmap& SkinnedComboBox::face(Face which, qreal ratio) {
    const int generation = SkinCache::instance().generation();
    if (facesSize != size() || facesRatio != ratio || facesGeneration != generation) {
        loadSkins();
        for (QPixmap& drawn : faces)
            drawn = QPixmap();
        facesSize = size();
        facesRatio = ratio;
        facesGeneration = generation;
    }
    QPixmap& drawn = faces[which];
    if (drawn.isNull()) {
        const QString path = kind == Editable ? QStringLiteral(":/res/transp/combo_box/common/combo_box")
                                              : QStringLiteral(":/res/transp/combo_box/combo_box");
        const QPixmap skin = skinPixmap(path + QLatin1String(kSuffix[which]));
        const QMargins& edges = kind == Editable ? kEditableEdges : kEdges;
        // At the resolution of the device painted on, as the sheet draws.
        QImage picture((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        qDrawBorderPixmap(&painter, rect(), edges, skin, skin.rect(), edges);
        painter.end();
        drawn = QPixmap::fromImage(std::move(picture));
    }
    return drawn;
}

QRect SkinnedComboBox::currentTextRect() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return skinnedComboStyle()
        ->baseStyle()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
        .adjusted(1, 0, -1, 0);
}

void SkinnedComboBox::paintEvent(QPaintEvent*) {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    Face which = Normal;
    if ((option.state & QStyle::State_On) && kind == ReadOnly)
        which = Pressed;
    else if (!(option.state & QStyle::State_Enabled))
        which = Disabled;
    else if (option.state & QStyle::State_MouseOver)
        which = Hover;
    QPainter painter(this);
    // The scale the painter draws at: the device's pixel ratio, or 1 when rendered into a picture.
    painter.drawPixmap(0, 0, face(which, painter.deviceTransform().m11()));
    if (kind == Editable)
        paintDropDown(painter, option);
    else
        paintCurrentText(painter, option);
    // The ring the skinned buttons and check boxes show where the keyboard is (the editable box's
    // line edit counts, being its focus proxy).
    if (hasFocus())
        DrawFocusRing(painter, rect());
}

void SkinnedComboBox::paintCurrentText(QPainter& painter, const QStyleOptionComboBox& option) {
    if (option.currentText.isEmpty())
        return;
    // Where the base style puts the text: the sheet names no padding, so it leaves the label to it.
    const QRect field = skinnedComboStyle()->baseStyle()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                         QStyle::SC_ComboBoxEditField, this);
    painter.save();
    painter.setClipRect(field);
    painter.setPen(option.palette.color(QPalette::Text));
    painter.drawText(field.adjusted(1, 0, -1, 0), int(Qt::AlignLeft | Qt::AlignVCenter), option.currentText);
    painter.restore();
}

void SkinnedComboBox::paintDropDown(QPainter& painter, const QStyleOptionComboBox& option) {
    // The button's rules see the hover and press states only while it is the active part.
    QStyle::State state = option.state;
    if (!(option.activeSubControls & QStyle::SC_ComboBoxArrow))
        state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken);
    // The sheet's last matching rule wins: disabled, enabled, pressed, hover.
    Face which = Normal;
    if (!(state & QStyle::State_Enabled))
        which = Disabled;
    else if (state & QStyle::State_MouseOver)
        which = Hover;
    else if (state & QStyle::State_Sunken)
        which = Pressed;
    const QRect button = dropDownRect(rect());
    const QPixmap& picture = dropDowns[which];
    const QRect placed(button.right() - picture.width() + 1, button.bottom() - picture.height() + 1, picture.width(),
                       picture.height());
    const QRect shown = placed.intersected(button);
    if (!shown.isEmpty())
        painter.drawTiledPixmap(shown, picture, shown.topLeft() - placed.topLeft());
    if (state & QStyle::State_On) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The button has no border of its own: the picture but its left 10 px is stretched over it.
        qDrawBorderPixmap(&painter, button, QMargins(), dropDownOpen, dropDownOpen.rect(), kEditableEdges);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
}
