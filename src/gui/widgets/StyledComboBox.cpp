#include "gui/widgets/StyledComboBox.h"

#include "Control/DebugLog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStylePainter>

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

QComboBoxRightIcon* ComboBoxCreateWithStyleBigRight(QWidget* parent, bool editable) {
    auto* combo = createWithStyle<QComboBoxRightIcon>(
        parent, editable, QStringLiteral(":/res/transp/qss/combobox_big.qss"), true, false);
    combo->skinScrollBarOnFirstPopup();
    combo->setIconSize(QSize(24, 24));
    return combo;
}

void QComboBoxRightIcon::showPopup() {
    if (m_skinScrollBar) {
        m_skinScrollBar = false;
        skinScrollBar(*this);
    }
    QComboBox::showPopup();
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
        style()->drawItemText(&painter, field.adjusted(1, 0, -1, 0),
                              QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter),
                              option.palette, option.state & QStyle::State_Enabled, option.currentText);
    }
    painter.restore();
}
