/*
 * Finds texts in a window that do not show whole, and texts that still hold Latin words. For the
 * first, findTextMisfits hands the window and its visible descendants one by one to a Walk, which
 * measures each by its kind of widget. For the second, findEnglishTexts gathers the strings of the
 * same widgets, adds the captions TextStyle recorded, and puts them through hasEnglishWord. Both
 * answer with TextMisfit entries, which describe turns into lines. The recorded captions are there
 * only if the faces were painted beforehand, so a caller paints the window before asking for
 * English texts.
 */
#include "TextFit.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/CheckBox.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/StyledComboBox.h"
#include "gui/widgets/TextStyle.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextDocumentFragment>

#include <algorithm>
#include <sstream>

namespace {

// An object name of the widget's own follows the class after a space; failing that, the parent's
// gives "QLineEdit in loginBox", and with neither the class stands alone.
QString nameOf(const QWidget& widget) {
    QString name = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty())
        return name + QLatin1Char(' ') + widget.objectName();
    // A control without a name of its own is known by its parent's.
    if (const QWidget* parent = widget.parentWidget(); parent && !parent->objectName().isEmpty())
        name += QStringLiteral(" in ") + parent->objectName();
    return name;
}

QString rectText(const QRect& r) {
    return QStringLiteral("%1x%2 at (%3,%4)").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// What of the widget the window shows: its own rectangle cut by every ancestor's, in its own
// coordinates.
QRect shownArea(const QWidget& widget, const QWidget& window) {
    QRect area = widget.rect();
    // The window itself has nothing to be cut by, so the loop does not start for it.
    for (const QWidget* ancestor = widget.parentWidget(); ancestor && &widget != &window;
         ancestor = ancestor->parentWidget()) {
        // The ancestor's origin in the widget's coordinates is negative when the widget lies
        // inside it. A 60 px wide label at x 35 of a 50 px wide box sees the box from -35 to 14,
        // so 15 px of the label remain. Once nothing remains, the rectangle is empty and holds no
        // text.
        area &= QRect(widget.mapFrom(ancestor, QPoint(0, 0)), ancestor->size());
        if (ancestor == &window)
            break;
    }
    return area;
}

// Judges one widget at a time and does not descend by itself; the caller chooses the widgets. It
// keeps a reference to the window, which must outlive it.
class Walk {
public:
    Walk(QWidget& window, const QString& windowName) : m_window(window), m_windowName(windowName) {}

    // The first matching type decides and the rest are not tried. Button and CheckBox stand before
    // QAbstractButton so that they get their own measures and not the plain button's. A widget of
    // none of these types adds nothing.
    void visit(QWidget& widget) {
        if (auto* label = qobject_cast<QLabel*>(&widget))
            return visitLabel(*label);
        if (auto* button = qobject_cast<Button*>(&widget))
            return visitButton(*button);
        if (auto* check = qobject_cast<CheckBox*>(&widget)) {
            if (const QImage* text = check->textImageShown(); text && !text->isNull())
                expectClearOfSiblings(*check, QRect(check->textImagePos(), text->size()));
            return visitCheckBox(*check);
        }
        if (auto* push = qobject_cast<QAbstractButton*>(&widget)) {
            if (push->text().isEmpty())
                return;
            // A QPushButton needs its text plus 8 px: 60 px of text need 68. For other buttons the
            // two text widths cancel out and the size hint's width is left, which also counts the
            // indicator beside the text.
            const int needed = QFontMetrics(push->font()).horizontalAdvance(push->text()) +
                               (qobject_cast<QPushButton*>(push) ? 8 : push->sizeHint().width() -
                                                                          QFontMetrics(push->font()).horizontalAdvance(push->text()));
            if (needed > push->width())
                add(widget, push->text(), QStringLiteral("needs %1 px, has %2").arg(needed).arg(push->width()));
            return;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(&widget))
            return visitEdit(*edit);
        if (auto* combo = qobject_cast<QComboBox*>(&widget))
            return visitCombo(*combo);
    }

    std::vector<TextMisfit> misfits;

private:
    void add(const QWidget& widget, const QString& text, const QString& why) {
        misfits.push_back({m_windowName, nameOf(widget), text, why});
    }

    // The text or picture drawn over `drawn` must lie within what the window shows of the widget.
    void expectShown(const QWidget& widget, const QString& text, const QRect& drawn) {
        // Both rectangles are in the widget's own coordinates, so callers must pass `drawn` in
        // them too.
        const QRect shown = shownArea(widget, m_window);
        if (!shown.contains(drawn))
            add(widget, text, QStringLiteral("drawn %1, shown %2").arg(rectText(drawn), rectText(shown)));
    }

    // A label may carry a picture and a text, and each is judged. The picture is taken as drawn at
    // its own size from the label's top left corner.
    void visitLabel(QLabel& label) {
        if (auto* skinned = qobject_cast<Label*>(&label); skinned && !skinned->picture().isNull()) {
            expectShown(label, QStringLiteral("(picture)"), skinned->picture().rect());
            expectClearOfSiblings(label, skinned->picture().rect());
        }
        if (label.text().isEmpty())
            return;
        const QRect room = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(),
                                                         -label.margin());
        // Measured without the label's margin, as `room` is. The size hint includes the margin on
        // both sides, so a hint 100 px wide with a margin of 4 becomes 92. The call names QLabel
        // to get its measure even where a subclass overrides sizeHint().
        QSize needed;
        if (label.wordWrap()) {
            const QFontMetrics metrics(label.font());
            // The height is practically unlimited, so only the width forces line breaks and the
            // result tells how tall the wrapped text gets. The alignment may move the rectangle
            // within that height, which is why only its size is used.
            const QRect wrapped = metrics.boundingRect(QRect(0, 0, room.width(), 100000),
                                                       int(Qt::TextWordWrap | label.alignment()), label.text());
            needed = QSize(wrapped.width(), wrapped.height());
        } else {
            // The label's own measure of its text in its font, rich text included.
            needed = label.QLabel::sizeHint() - QSize(2 * label.margin(), 2 * label.margin());
        }
        // A text that fits its label can still be cut by a parent, so its aligned place is checked
        // against the shown area. A text too large for the room is reported for that alone.
        const QRect drawn = QStyle::alignedRect(label.layoutDirection(), label.alignment(), needed, room);
        if (needed.width() > room.width() || needed.height() > room.height())
            add(label, label.text(), QStringLiteral("needs %1x%2, has %3").arg(needed.width()).arg(needed.height()).arg(rectText(room)));
        else
            expectShown(label, label.text(), drawn);
    }

    // The Qt text and the baked caption are judged apart, so one button can give two misfits.
    void visitButton(Button& button) {
        if (!button.text().isEmpty() && button.displayedText() != button.text())
            add(button, button.text(), QStringLiteral("shortened to \"%1\"").arg(button.displayedText()));
        if (!button.bakedCaption().isEmpty())
            expectShown(button, button.bakedCaption(), button.bakedCaptionRect());
    }

    void visitCheckBox(CheckBox& check) {
        if (!check.bakedCaption().isEmpty() && !check.bakedCaptionRoom().contains(check.bakedCaptionRect()))
            add(check, check.bakedCaption(),
                QStringLiteral("drawn %1, room %2")
                    .arg(rectText(check.bakedCaptionRect()), rectText(check.bakedCaptionRoom())));
        // A picture has no text to quote, so the report carries the box's object name instead.
        if (const QImage* text = check.textImageShown(); text && !text->isNull())
            expectShown(check, check.objectName(), QRect(check.textImagePos(), text->size()));
        if (check.text().isEmpty())
            return;
        const QFontMetrics metrics(check.font());
        const QImage& face = check.faceImage(CheckBox::Face::Off);
        // The text begins 7 px right of the face: with a face 16 px wide, at x 23. Without a face
        // image it begins at 7. It is centred in height, so 16 px of text in a box of 20 start at
        // y 2.
        const int x = face.isNull() ? 7 : face.width() + 7;
        const QSize needed(metrics.horizontalAdvance(check.text()), metrics.height());
        expectShown(check, check.text(),
                    QRect(QPoint(x, (check.height() - needed.height()) / 2), needed));
    }

    // A label drawn as a picture (a check box's, a status line's) must not run under a control
    // beside it: a button, an edit, a list.
    void expectClearOfSiblings(QWidget& widget, const QRect& drawnInWidget) {
        if (drawnInWidget.isEmpty() || !widget.parentWidget())
            return;
        // Siblings' geometry is in the parent's coordinates, so the drawn area is moved there, and
        // the report gives it so. A picture 120 px wide in a widget at x 100 covers 100 to 219: a
        // button on the same row at 210 is hit, one at 220 is not.
        const QRect drawn = drawnInWidget.translated(widget.pos());
        for (QWidget* other : widget.parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Check boxes stand in rows taller than their pitch; their labels never meet.
            if (other == &widget || !other->isVisibleTo(&m_window) || other->isWindow() ||
                qobject_cast<CheckBox*>(other) ||
                !(qobject_cast<QAbstractButton*>(other) || qobject_cast<QLineEdit*>(other) ||
                  qobject_cast<QComboBox*>(other) || qobject_cast<QAbstractSpinBox*>(other)))
                continue;
            if (drawn.intersects(other->geometry()))
                add(widget, widget.objectName(),
                    QStringLiteral("drawn %1, under %2 at %3")
                        .arg(rectText(drawn), nameOf(*other), rectText(other->geometry())));
        }
    }

    void visitEdit(QLineEdit& edit) {
        // In other echo modes the characters typed are not what is drawn, so their width would say
        // nothing.
        if (edit.text().isEmpty() || edit.echoMode() != QLineEdit::Normal)
            return;
        const QFontMetrics metrics(edit.font());
        const QMargins margins = edit.textMargins();
        const int frame = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit) : 0;
        // QLineEdit keeps 2 pixels free on each side of its text.
        const QRect room = edit.contentsRect()
                               .adjusted(margins.left() + frame + 2, margins.top() + frame,
                                         -margins.right() - frame - 2, -margins.bottom() - frame);
        // Without frame or margins, an edit 104 px wide has room for 100 px of text; 101 px are
        // reported.
        const QSize needed(metrics.horizontalAdvance(edit.text()), metrics.height());
        if (needed.width() > room.width() || needed.height() > room.height())
            add(edit, edit.text(), QStringLiteral("needs %1x%2, has %3").arg(needed.width()).arg(needed.height()).arg(rectText(room)));
    }

    void visitCombo(QComboBox& combo) {
        // An editable box shows its text in a QLineEdit child, which is visited as a widget of its
        // own.
        if (combo.currentText().isEmpty() || combo.isEditable())
            return;
        QRect field;
        const QFontMetrics metrics(combo.font());
        QString shown = combo.currentText();
        if (auto* skinned = qobject_cast<QComboBoxRightIcon*>(&combo)) {
            field = skinned->currentTextRect();
            // The face may leave out a bracketed tail its list shows.
            shown = bigComboFaceText(shown, metrics, field.width());
        } else {
            // A box under a style sheet draws its text over the sheet's border image, from a few
            // pixels in; the box's own edge is what cuts it.
            field = combo.rect().adjusted(3, 0, -3, 0);
        }
        // Measures what the face shows, which may be shorter than the current item, and compares
        // the width only. A plain box 100 px wide leaves 94.
        const int needed = metrics.horizontalAdvance(shown);
        if (needed > field.width())
            add(combo, shown, QStringLiteral("needs %1 px, has %2").arg(needed).arg(field.width()));
    }

    QWidget& m_window;
    QString m_windowName;
};

} // namespace

std::vector<TextMisfit> findTextMisfits(QWidget& window, const QString& windowName) {
    Walk walk(window, windowName);
    walk.visit(window);
    for (QWidget* child : window.findChildren<QWidget*>()) {
        // isVisibleTo asks whether the child would show if the window did, so the window need not
        // be on the screen, while children of a hidden page are left out.
        if (child->isVisibleTo(&window) && !child->isWindow())
            walk.visit(*child);
    }
    // A member is not moved by a plain return, so without std::move the list would be copied.
    return std::move(walk.misfits);
}

bool hasEnglishWord(const QString& text, const QStringList& keptAside) {
    // Markup is dropped first, or tag and attribute names would count as words.
    QString rest = Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    QStringList longestFirst = keptAside;
    // With "Ostrivane" removed first, "Ostrivane Simulated Camera" would no longer be found whole,
    // and "Simulated" would count as English.
    std::sort(longestFirst.begin(), longestFirst.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // A space takes the place of the kept text so that the letters on either side do not join into
    // a new word. Single characters need no removal, since a word of one letter does not count.
    for (const QString& aside : longestFirst)
        if (aside.size() > 1)
            rest.replace(aside, QStringLiteral(" "));
    QString word;
    const auto english = [&] { return word.size() > 1 && !keptAside.contains(word); };
    // The added space ends the last word; without it a text that stops on a letter would never
    // have that word tested.
    for (const QChar c : rest + QLatin1Char(' ')) {
        // Anything but a plain Latin letter ends the word, digits and Cyrillic included, so
        // "1610Kbps" yields "Kbps" and "1610Кбит/с" yields nothing.
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
            word += c;
            continue;
        }
        if (english())
            return true;
        word.clear();
    }
    return false;
}

std::vector<TextMisfit> findEnglishTexts(QWidget& window, const QString& windowName,
                                         const QStringList& keptAside) {
    std::vector<TextMisfit> found;
    // An empty text has no words, so callers pass texts without testing them first. `what` names
    // the kind of text and becomes the misfit's reason.
    const auto check = [&](const QWidget& widget, const QString& text, const char* what) {
        if (hasEnglishWord(text, keptAside))
            found.push_back({windowName, nameOf(widget), text, QString::fromLatin1(what)});
    };
    std::vector<QWidget*> widgets{&window};
    for (QWidget* child : window.findChildren<QWidget*>())
        if (child->isVisibleTo(&window) && !child->isWindow())
            widgets.push_back(child);
    // These tests are not exclusive, unlike those in Walk::visit: one widget can be reported for
    // its tooltip, its text and its baked caption.
    for (QWidget* widget : widgets) {
        check(*widget, widget->toolTip(), "tooltip");
        if (auto* label = qobject_cast<QLabel*>(widget))
            check(*label, label->text(), "label");
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            check(*button, button->text(), "button");
        if (auto* button = qobject_cast<Button*>(widget))
            check(*button, button->bakedCaption(), "baked caption");
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            check(*edit, edit->placeholderText(), "placeholder");
        // The whole list is read, not just the current item, because a user sees the others on
        // opening it.
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && !combo->isEditable())
            for (int i = 0; i < combo->count(); ++i)
                check(*combo, combo->itemText(i), "list item");
    }
    // The record does not tell which widget painted a caption, so the window is named. Captions of
    // another window painted since the last clearRendered() would be reported here too, so clear
    // the record between windows.
    for (const QString& text : TextStyle::renderedTexts())
        check(window, text, "painted caption");
    return found;
}

// Each misfit ends with a line break, and an empty list gives an empty string. A line reads like:
// login: QLabel in box "Name": needs 90x16, has 80x20 at (0,0).
std::string describe(const std::vector<TextMisfit>& misfits) {
    std::ostringstream lines;
    for (const TextMisfit& misfit : misfits) {
        lines << misfit.window.toStdString() << ": " << misfit.object.toStdString() << " \""
              << misfit.text.toStdString() << "\": " << misfit.why.toStdString() << "\n";
    }
    return lines.str();
}
