#include "gui/widgets/StyledComboBox.h"

#include "gui/widgets/BorderImageComboStyle.h"
#include "gui/widgets/SkinCache.h"

#include "Control/DebugLog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStylePainter>
#include <qdrawutil.h>

#include <unordered_map>

QStyle* comboWindowsStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("Windows"));
        if (style)
            style->setParent(qApp);
    }
    return style;
}

QString readStyleSheet(const QString& path) {
    // The sheets are compiled in: each is read once (a missing one logs once).
    static std::unordered_map<QString, QString> read;
    const auto found = read.find(path);
    if (found != read.end())
        return found->second;
    QFile file(path);
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromLatin1(file.readAll());
    else
        DebugLog("style sheet not found: %s", path);
    read.emplace(path, text);
    return text;
}

namespace {

void skinScrollBar(QComboBox& combo) {
    QScrollBar* bar = combo.view()->verticalScrollBar();
    bar->setStyle(comboWindowsStyle());
    bar->setStyleSheet(readStyleSheet(QStringLiteral(":/res/transp/qss/combobox_scroll.qss")));
}

template <typename Combo>
Combo* createWithStyle(QWidget* parent, bool editable, const QString& sheet, bool readOnly, bool skinBarNow) {
    auto* combo = new Combo(parent);
    QStyle* style = comboWindowsStyle();
    combo->setStyle(style);
    if (skinBarNow)
        skinScrollBar(*combo);
    QString text = readStyleSheet(QStringLiteral(":/res/transp/qss/menu_list_edit.qss"));
    text += readStyleSheet(editable ? QStringLiteral(":/res/transp/qss/combobox_editable.qss") : sheet);
    combo->setStyleSheet(text);
    if (editable) {
        combo->setEditable(true);
        QLineEdit* edit = combo->lineEdit();
        edit->setReadOnly(readOnly);
        QFont font = edit->font();
        font.setFamily(QStringLiteral("Arial"));
        font.setWeight(QFont::Bold);
        font.setPixelSize(10);
        edit->setFont(font);
    }
    // No etched shadow under disabled text.
    QPalette colours = combo->palette();
    colours.setColor(QPalette::Disabled, QPalette::Light, QColor(0, 0, 0, 0));
    combo->setPalette(colours);
    return combo;
}

} // namespace

QComboBox* ComboBoxCreateWithStyle(QWidget* parent, bool editable) {
    return createWithStyle<QComboBox>(parent, editable, QStringLiteral(":/res/transp/qss/combobox.qss"),
                                      false, true);
}

namespace {

// The read-only big box's face as combobox_big.qss draws it, without a sheet on every box: the
// state's border image (10, 3, 30, 3 px edges kept, the rest stretched, smoothly as sheets do), no
// arrow, the text between the edges. Pressed (popup open) before disabled before hover, as the
// sheet's rules rank. One style for every big box; Qt's sheet would parse and polish per box.
class BigComboFaceStyle : public BorderImageComboStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        if (control != CC_ComboBox) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        loadSkins();
        const QPixmap* skin = &m_normal;
        if (option->state & State_On)
            skin = &m_pressed;
        else if (!(option->state & State_Enabled))
            skin = &m_disabled;
        else if (option->state & State_MouseOver)
            skin = &m_hover;
        const bool smooth = painter->renderHints() & QPainter::SmoothPixmapTransform;
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        qDrawBorderPixmap(painter, option->rect, kEdges, *skin, skin->rect(), kEdges);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (element != CE_ComboBoxLabel || !box || box->editable) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionComboBox face = *box;
        // The rectangle QComboBoxRightIcon::currentTextRect reports: the label keeps a pixel free
        // on each side of the field, and a text that needs those pixels would lose its last ones.
        int room = subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget).width() - 2;
        if (!box->currentIcon.isNull())
            room -= box->iconSize.width() + 4;
        face.currentText = bigComboFaceText(box->currentText, box->fontMetrics, room);
        QProxyStyle::drawControl(element, &face, painter, widget);
    }

private:
    // From the skin cache; again after it was cleared.
    void loadSkins() const {
        SkinCache& skins = SkinCache::instance();
        const int generation = skins.generation();
        if (generation == m_generation)
            return;
        m_generation = generation;
        const QString path = QStringLiteral(":/res/transp/combo_box/combobox_new");
        m_normal = QPixmap::fromImage(skins.image(path + QStringLiteral(".png")));
        m_hover = QPixmap::fromImage(skins.image(path + QStringLiteral("_h.png")));
        m_pressed = QPixmap::fromImage(skins.image(path + QStringLiteral("_p.png")));
        m_disabled = QPixmap::fromImage(skins.image(path + QStringLiteral("_d.png")));
    }

    mutable int m_generation = -1;
    mutable QPixmap m_normal;
    mutable QPixmap m_hover;
    mutable QPixmap m_pressed;
    mutable QPixmap m_disabled;
};

} // namespace

namespace {

// The big box's popup keeps the application's font; the box hands it its own otherwise.
QFont resolvedApplicationFont() {
    QFont application = QApplication::font();
    application.setResolveMask(QFont::AllPropertiesResolved);
    return application;
}

void giveApplicationFont(QComboBox& combo) {
    const QFont application = resolvedApplicationFont();
    for (QWidget* popup : {combo.view()->parentWidget(), static_cast<QWidget*>(combo.view())})
        popup->setFont(application);
}

const QSize kBigIconSize(24, 24);

} // namespace

QString bigComboFaceText(const QString& text, const QFontMetrics& metrics, int room) {
    const qsizetype cut = text.lastIndexOf(QStringLiteral(" ("));
    if (cut <= 0 || metrics.horizontalAdvance(text) <= room)
        return text;
    return text.left(cut);
}

QComboBoxRightIcon* ComboBoxCreateWithStyleBigRight(QWidget* parent, bool editable, bool popupOnFirstShow) {
    QComboBoxRightIcon* combo = nullptr;
    if (editable) {
        combo = createWithStyle<QComboBoxRightIcon>(parent, editable,
                                                    QStringLiteral(":/res/transp/qss/combobox_big.qss"), true, true);
    } else {
        combo = new QComboBoxRightIcon(parent);
        if (popupOnFirstShow)
            combo->makePopupOnFirstShow(kBigIconSize);
        combo->setStyle(applicationStyle<BigComboFaceStyle>());
        // What the sheet gives the face: its font, white text, a grey that stays readable on the
        // dark disabled face (the channel's name while live), no etched shadow.
        QFont font(QStringLiteral("Arial"));
        font.setBold(true);
        font.setPixelSize(12);
        combo->setFont(font);
        // The box hands its font to the popup; the sheet did not, so the list keeps the
        // application's.
        if (!popupOnFirstShow)
            giveApplicationFont(*combo);
        QPalette colours = combo->palette();
        for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
            colours.setColor(QPalette::Active, role, Qt::white);
            colours.setColor(QPalette::Inactive, role, Qt::white);
            colours.setColor(QPalette::Disabled, role, QColor(0x8c, 0x8c, 0x8c));
        }
        colours.setColor(QPalette::Disabled, QPalette::Light, QColor(0, 0, 0, 0));
        combo->setPalette(colours);
        combo->skinPopupOnFirstShow();
    }
    if (!popupOnFirstShow)
        combo->setIconSize(kBigIconSize);
    return combo;
}

void QComboBoxRightIcon::makePopupOnFirstShow(QSize iconSize) {
    m_popupLater = true;
    m_iconSize = iconSize;
}

void QComboBoxRightIcon::makePopup() {
    if (!m_popupLater)
        return;
    m_popupLater = false;
    setIconSize(m_iconSize); // makes the popup
    giveApplicationFont(*this);
    if (m_popupWidth >= 0)
        view()->setFixedWidth(m_popupWidth);
}

QFont QComboBoxRightIcon::popupFont() const {
    return m_popupLater ? resolvedApplicationFont() : view()->font();
}

void QComboBoxRightIcon::setPopupWidth(int width) {
    if (m_popupLater)
        m_popupWidth = width;
    else
        view()->setFixedWidth(width);
}

void QComboBoxRightIcon::changeEvent(QEvent* event) {
    // What QComboBox does on these changes that is not for its popup only sizes and places the box
    // in layouts; with the popup not made it would make it.
    if (m_popupLater && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)) {
        QWidget::changeEvent(event);
        return;
    }
    QComboBox::changeEvent(event);
}

void QComboBoxRightIcon::initStyleOption(QStyleOptionComboBox* option) const {
    QComboBox::initStyleOption(option);
    if (m_popupLater)
        option->iconSize = m_iconSize;
}

void QComboBoxRightIcon::showPopup() {
    makePopup();
    if (m_skinPopup) {
        m_skinPopup = false;
        // The popup's list rules on its frame over the shared base style, as they reached it from a
        // sheet on the box; then its scroll bar's own.
        QWidget* frame = view()->parentWidget();
        frame->setStyle(comboWindowsStyle());
        frame->setStyleSheet(readStyleSheet(QStringLiteral(":/res/transp/qss/menu_list_edit.qss")));
        skinScrollBar(*this);
    }
    QComboBox::showPopup();
    if (m_popupBottom < 0)
        return;
    QWidget* frame = view()->parentWidget();
    const int windowTop = window()->mapToGlobal(QPoint(0, 0)).y();
    const int limit = windowTop + m_popupBottom;
    QRect at = frame->geometry();
    if (at.bottom() <= limit)
        return;
    const int boxTop = mapToGlobal(QPoint(0, 0)).y();
    if (boxTop - at.height() >= windowTop)
        at.moveBottom(boxTop - 1);
    else
        at.setBottom(limit);
    frame->setGeometry(at);
}

QRect QComboBoxRightIcon::currentTextRect() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (!option.currentIcon.isNull()) {
        const int boxWidth = option.iconSize.width() + 4;
        if (option.direction == Qt::RightToLeft)
            field.setLeft(field.left() + boxWidth);
        else
            field.setRight(field.right() - boxWidth);
    }
    return field.adjusted(1, 0, -1, 0);
}

void QComboBoxRightIcon::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.save();
    painter.setClipRect(field);
    if (!option.currentIcon.isNull()) {
        const QIcon::Mode mode = option.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled;
        const QPixmap pixmap = option.currentIcon.pixmap(option.iconSize, mode, QIcon::Off);
        const int boxWidth = option.iconSize.width() + 4;
        const QRect box = QStyle::alignedRect(option.direction, Qt::AlignRight | Qt::AlignVCenter,
                                              QSize(boxWidth, field.height()), field);
        if (option.editable)
            painter.fillRect(box, palette().brush(QPalette::Base));
        style()->drawItemPixmap(&painter, box, Qt::AlignCenter, pixmap);
        if (option.direction == Qt::RightToLeft)
            field.setLeft(field.left() + boxWidth);
        else
            field.setRight(field.right() - boxWidth);
    }
    if (!option.currentText.isEmpty() && !option.editable) {
        // A text too wide for the face leaves out its bracketed tail rather than show it cut.
        const QRect room = field.adjusted(1, 0, -1, 0);
        style()->drawItemText(&painter, room,
                              QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter),
                              option.palette, option.state & QStyle::State_Enabled,
                              bigComboFaceText(option.currentText, fontMetrics(), room.width()));
    }
    painter.restore();
}
