/*
 * Compares how two combo boxes paint: one from ComboBoxCreateWithStyle, whose pictures are the
 * reference, and a SkinnedComboBox that has to match them pixel for pixel. SheetAndSkinned puts
 * both in the same place in one window; a test brings both into the same state, then renders the
 * window twice, with a different box visible each time. The last two tests use a SkinnedComboBox
 * alone and drive it with cursor moves and the Tab key to check the repainted area and the focus
 * ring.
 */
#include "gui/widgets/SkinnedComboBox.h"

#include "gui/widgets/StyledComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QHoverEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include <array>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

namespace {

// A box made with the sheet and the same box without one, over the same dark parent, so translucent
// face pixels show what they blend with.
struct SheetAndSkinned {
    // Declared before the two pointers because members are built in this order and both boxes take
    // the window as their parent. The window also deletes them, so nothing else may.
    QWidget window;
    QComboBox* sheeted;
    QComboBox* skinned;

    SheetAndSkinned(bool editable, QSize size, const QStringList& items)
        : sheeted(ComboBoxCreateWithStyle(&window, editable)),
          skinned(new SkinnedComboBox(&window, editable ? SkinnedComboBox::Editable : SkinnedComboBox::ReadOnly)) {
        // The box starts at x = 12, so a 125 px box in a 155 px window leaves 18 px of dark parent
        // on its right.
        window.resize(size.width() + 30, 40);
        QPalette dark = window.palette();
        dark.setColor(QPalette::Window, QColor(0x2a, 0x2d, 0x31));
        window.setPalette(dark);
        window.setAutoFillBackground(true);
        for (QComboBox* box : boxes()) {
            box->setGeometry(12, 10, size.width(), size.height());
            box->addItems(items);
            for (int i = 0; i < 12; ++i)
                box->addItem(QStringLiteral("item %1").arg(i));
        }
        window.show();
    }

    // The sheeted box comes first, so index 0 of whatever is gathered in this order is the
    // reference.
    std::array<QComboBox*, 2> boxes() const { return {sheeted, skinned}; }

    // The window as painted with only `box` showing.
    QImage paintedWith(QComboBox* box) {
        // The boxes cover the same rectangle, so the other one has to be hidden or it would show
        // in the picture.
        sheeted->setVisible(box == sheeted);
        skinned->setVisible(box == skinned);
        QImage picture(window.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory; without the fill, two pictures could differ
        // where nothing was painted.
        picture.fill(0);
        window.render(&picture);
        return picture;
    }

    // Both boxes with the mouse over them at `at` (box coordinates), or away.
    void hover(std::optional<QPointF> at) {
        for (QComboBox* box : boxes()) {
            // A hover event sent by hand does not set this attribute, so it is set beside the
            // event to keep underMouse() in step with it.
            box->setAttribute(Qt::WA_UnderMouse, at.has_value());
            const QPointF where = at.value_or(QPointF(-1, -1));
            QHoverEvent event(at ? QEvent::HoverMove : QEvent::HoverLeave, where, where, where);
            QApplication::sendEvent(box, &event);
        }
    }

    // Open: the pressed face, and the popup's list with its scroll bar.
    void expectSameWhenOpen() {
        struct Open {
            QImage face;
            QImage popup;
            QSize popupSize;
        };
        std::vector<Open> open;
        for (QComboBox* box : boxes()) {
            box->setEnabled(true);
            // Both open from item 0, whatever item the calling test left chosen.
            box->setCurrentIndex(0);
            box->showPopup();
            QWidget* popup = box->view()->window();
            // A failed ASSERT returns from this helper only; the calling test carries on after it.
            ASSERT_TRUE(popup->isVisible());
            // Moves the list's highlight to row 3 while the box stays at item 0, so the popup's
            // picture includes a highlighted row that is not the chosen one.
            box->view()->setCurrentIndex(box->model()->index(3, 0));
            // The face has to be painted before hidePopup(), while the box is still open. The
            // popup is a window of its own, so it is grabbed separately.
            open.push_back({paintedWith(box), popup->grab().toImage(), popup->size()});
            box->hidePopup();
        }
        EXPECT_EQ(open[1].face, open[0].face);
        EXPECT_EQ(open[1].popupSize, open[0].popupSize);
        EXPECT_EQ(open[1].popup, open[0].popup);
    }
};

TEST(SkinnedComboBox, ReadOnlyPaintsAsTheSheetPaintsTheSameBox) {
    // The texts include one too long for the field, an empty one, one with a leading space and one
    // with accented and Cyrillic letters.
    SheetAndSkinned rig(false, QSize(125, 20),
                        {"English", "Software (CPU) rendering, the slow way", "Ag y", "", " leading space",
                         QString::fromUtf8("Français – Русский")});
    // Taken while the box shows item 0. After the loop it shows item 5 under the mouse, again 125
    // px wide, so an unchanged picture there would mean the comparisons had matched frames without
    // a painted box.
    const QImage empty = rig.paintedWith(rig.sheeted);
    struct State {
        const char* name;
        bool enabled;
        bool underMouse;
    };
    const State states[] = {{"normal", true, false}, {"disabled", false, false}, {"hover", true, true}};
    // The width changes after each item: 125 to 115 after an even one, back to 125 after an odd
    // one.
    for (int item = 0; item < 6; ++item) {
        for (const State& state : states) {
            for (QComboBox* box : rig.boxes()) {
                box->setCurrentIndex(item);
                box->setEnabled(state.enabled);
                box->setAttribute(Qt::WA_UnderMouse, state.underMouse);
            }
            const QImage theirs = rig.paintedWith(rig.sheeted);
            EXPECT_EQ(rig.paintedWith(rig.skinned), theirs) << rig.sheeted->currentText().toStdString() << ", "
                                                             << state.name;
        }
        // Again after a size change, which draws the faces anew.
        for (QComboBox* box : rig.boxes())
            box->resize(box->width() - 10 * (item % 2 ? -1 : 1), 20);
    }
    EXPECT_NE(empty, rig.paintedWith(rig.sheeted)) << "the table compares painted boxes";
    // The last state in the table leaves both boxes marked as under the mouse; this clears it
    // before they open.
    rig.hover(std::nullopt);
    rig.expectSameWhenOpen();
}

TEST(SkinnedComboBox, EditablePaintsAsTheSheetPaintsTheSameBox) {
    SheetAndSkinned rig(true, QSize(97, 20), {"25", "29.97", "30"});
    for (QComboBox* box : rig.boxes())
        box->lineEdit()->setMaxLength(12);
    // Checked apart from the pictures, so that a misplaced text field is reported as such.
    EXPECT_EQ(rig.skinned->lineEdit()->geometry(), rig.sheeted->lineEdit()->geometry());
    struct State {
        const char* name;
        bool enabled;
        std::optional<QPointF> mouse;
        // Selects two characters from index 1: "9." in "29.97" and "23" in the longest text. The
        // empty text has nothing to select.
        bool selection;
    };
    const State states[] = {{"normal", true, std::nullopt, false},
                            {"disabled", false, std::nullopt, false},
                            {"hover over the text", true, QPointF(20, 10), false},
                            {"hover over the button", true, QPointF(85, 10), false},
                            {"selection", true, std::nullopt, true}};
    std::vector<QImage> firstText; // the sheet's pictures of the empty box, one per state
    for (const QString& text : {QString(), QStringLiteral("29.97"), QStringLiteral("123456789012")}) {
        for (const State& state : states) {
            for (QComboBox* box : rig.boxes()) {
                box->lineEdit()->setText(text);
                box->setEnabled(state.enabled);
                if (state.selection)
                    box->lineEdit()->setSelection(1, 2);
                else
                    box->lineEdit()->deselect();
            }
            // Also ends the hover of the state before: "selection" follows "hover over the button"
            // and has to start without it.
            rig.hover(state.mouse);
            const QImage theirs = rig.paintedWith(rig.sheeted);
            EXPECT_EQ(rig.paintedWith(rig.skinned), theirs) << text.toStdString() << ", " << state.name;
            if (text.isEmpty())
                firstText.push_back(theirs);
        }
    }
    // The table compares different faces: disabled, the box's hover, the button's hover.
    ASSERT_EQ(firstText.size(), 5u);
    // The indexes follow the order of `states`. The button's hover is compared with the text's
    // hover, not with the normal face, so a hover look that ignores where the mouse is would fail.
    EXPECT_NE(firstText[1], firstText[0]);
    EXPECT_NE(firstText[2], firstText[0]);
    EXPECT_NE(firstText[3], firstText[2]);
    rig.hover(std::nullopt);
    rig.expectSameWhenOpen();
    // Open with the mouse on the button.
    rig.hover(QPointF(85, 10));
    rig.expectSameWhenOpen();
}

// The areas repainted on a widget, gathered from its paint events.
struct PaintedArea : QObject {
    // A union, since one change may arrive as several paint events that each cover a part.
    QRegion area;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            area += static_cast<QPaintEvent*>(event)->region();
        // False lets the event go on to the box, which still has to paint itself.
        return false;
    }
};

// The hover face needs Qt to send the box hover events and repaint it on entering and leaving.
TEST(SkinnedComboBox, TheCursorEnteringAndLeavingRepaintsTheWholeFace) {
    for (const auto kind : {SkinnedComboBox::ReadOnly, SkinnedComboBox::Editable}) {
        // Parks the cursor outside the window, so that showing the window does not already count
        // as entering the box.
        QCursor::setPos(QPoint(1000, 1000));
        QWidget window;
        window.setGeometry(100, 100, 200, 40);
        auto* box = new SkinnedComboBox(&window, kind);
        box->setGeometry(10, 10, 125, 20);
        window.show();
        // Lets the first paint finish before the filter is installed; otherwise it would count as
        // a repaint caused by the cursor.
        QCoreApplication::processEvents();
        PaintedArea painted;
        box->installEventFilter(&painted);
        for (const bool inside : {true, false}) {
            // Emptied on each pass, or the area painted on entering would hide a missing repaint
            // on leaving.
            painted.area = QRegion();
            QCursor::setPos(inside ? box->mapToGlobal(QPoint(5, 10)) : QPoint(1000, 1000));
            QCoreApplication::processEvents();
            // The second pass picks up events posted while the first one ran.
            QCoreApplication::processEvents();
            EXPECT_EQ(box->underMouse(), inside);
            // Exact equality: repainting only the button, or nothing, fails.
            EXPECT_EQ(painted.area, QRegion(box->rect())) << int(kind) << " " << inside;
        }
    }
}

// Tab onto the box puts the focus ring of the skinned buttons around it; Tab away takes it off.
TEST(SkinnedComboBox, TabReachingTheBoxShowsTheFocusRing) {
    // The ring's light blue along the left edge, where the face is a dark grey.
    const auto ringShown = [](QWidget& box) {
        const QImage picture = box.grab().toImage();
        int blue = 0;
        for (int y = 4; y < picture.height() - 4; ++y) {
            const QColor pixel = picture.pixelColor(1, y);
            // Adds 1 for a row whose pixel is bright blue. Grey or white does not count, as its
            // blue and red are equal.
            blue += pixel.blue() > 150 && pixel.blue() - pixel.red() > 60;
        }
        // A picture 20 px high has rows 4 to 15 examined, 12 in all, so at least 7 must be blue.
        return blue > (picture.height() - 8) / 2;
    };
    for (const auto kind : {SkinnedComboBox::ReadOnly, SkinnedComboBox::Editable}) {
        SCOPED_TRACE(int(kind));
        QWidget window;
        window.setGeometry(100, 100, 300, 40);
        auto* before = new QLineEdit(&window);
        before->setGeometry(150, 10, 60, 20);
        auto* box = new SkinnedComboBox(&window, kind);
        box->setGeometry(10, 10, 125, 20);
        box->addItems({QStringLiteral("1. Camera"), QStringLiteral("No Camera")});
        // Makes the box reachable by Tab whatever focus policy it starts with.
        box->setFocusPolicy(Qt::StrongFocus);
        QWidget::setTabOrder(before, box);
        window.show();
        // Keyboard focus needs an active window; without one, hasFocus() would stay false.
        QApplication::setActiveWindow(&window);
        before->setFocus();
        QCoreApplication::processEvents();
        EXPECT_FALSE(ringShown(*box));
        QTest::keyClick(before, Qt::Key_Tab);
        QCoreApplication::processEvents();
        // Holds for the editable kind too, because QComboBox makes itself the focus proxy of its
        // line edit.
        ASSERT_TRUE(box->hasFocus());
        EXPECT_TRUE(ringShown(*box));
        before->setFocus();
        QCoreApplication::processEvents();
        EXPECT_FALSE(ringShown(*box));
    }
}

} // namespace
