/*
 * Checks a skinned drop-down and its row delegate: how skins are stretched, how rows are selected,
 * how the panel is measured, and how the list opens, closes and answers the keyboard. A combo is
 * set up in a fixed order: skins, then rows, then correctListViewImage, then opening, because the
 * panel is fitted to rows that must already be there. Filled supplies a combo with rows and Open
 * one that a click has already opened; EventCounter objects count choices and down panel presses.
 * Two later tests compare whole rendered pictures, so a change in layout or drawing shows up there
 * even when the sizes still agree.
 */
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBoxDelegate.h"
#include "gui/widgets/DeviceListModel.h"
#include "gui/widgets/ListView.h"

#include "Control/Command.h"
#include "Control/RootServices.h"
#include "EventCounter.h"

#include <QApplication>
#include <QHoverEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A resource prefix ending in a slash; the tests append bare file names to it.
const QString kComboBoxDir = ":/res/transp/combo_box/";
const QString kScroll = ":/res/transp/scroll/v_small/";

// An image whose pixel in column x is the colour x, one row high.
QImage columns(int width) {
    // Red carries x and green carries y, so a copied pixel tells which column and which row it
    // came from.
    QImage image(width, 2, QImage::Format_ARGB32);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < 2; ++y)
            image.setPixel(x, y, qRgb(x, y, 0));
    return image;
}

// Stretching repeats the column at index width / 2 and leaves both ends as they are. From 5 to 8,
// columns 0 and 1 come first, column 2 appears four times, then 3 and 4 follow. A target narrower
// than the source changes nothing: 6 to 4 still gives all six columns.
TEST(ComboBox, WideningRepeatsTheMiddleColumn) {
    struct Case {
        int from, to;
        // The expected source column at each output x; its length is also the expected width.
        std::vector<int> sourceColumns;
    } cases[] = {
        {5, 8, {0, 1, 2, 2, 2, 2, 3, 4}},
        {4, 6, {0, 1, 2, 2, 2, 3}},
        {6, 6, {0, 1, 2, 3, 4, 5}},
        {6, 4, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        // The two formats differ in bytes per pixel and in padding: QImage aligns lines to 4
        // bytes, so five RGB888 pixels take 15 bytes of a 16-byte line. A copy that assumes 4-byte
        // pixels or unpadded lines fails here.
        for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB888}) {
            const QImage wide = ComboBox::resizeImageWidthByCropping(columns(c.from).convertToFormat(format), c.to);
            // Fatal on purpose, as the loop below uses x to index sourceColumns and a wider image
            // would read past its end.
            ASSERT_EQ(wide.width(), int(c.sourceColumns.size()));
            EXPECT_EQ(wide.format(), format);
            for (int x = 0; x < wide.width(); ++x) {
                EXPECT_EQ(qRed(wide.pixel(x, 0)), c.sourceColumns[size_t(x)]) << x;
                EXPECT_EQ(qGreen(wide.pixel(x, 1)), 1);
            }
        }
    }
    // A null image has no middle to repeat and must come back null in both directions.
    EXPECT_TRUE(ComboBox::resizeImageWidthByCropping(QImage(), 10).isNull());
    EXPECT_TRUE(ComboBox::resizeImageHeightByCropping(QImage(), 10).isNull());
}

// Three rows added through two overloads of addItem. Rows 1 and 2 share an id on purpose, so a
// lookup by id has to choose between them.
struct Filled {
    ComboBox combo;
    Filled() {
        combo.addItem("Camera", "cam");
        combo.addItem("Card", QIcon(), "shared");
        combo.addItem("Screen", "shared");
    }
};

// setCurrentRow has two overloads, by row number and by id; QStringLiteral makes the calls below
// take the second one.
TEST(ComboBox, SelectionByRowAndById) {
    Filled f;
    ComboBox& combo = f.combo;
    // Adding rows selects none of them: the row stays -1 and the id empty until one is set.
    EXPECT_EQ(combo.currentRow(), -1);
    EXPECT_TRUE(combo.currentId().isEmpty());

    combo.setCurrentRow(1);
    EXPECT_EQ(combo.currentRow(), 1);
    EXPECT_EQ(combo.button()->text(), "Card");
    combo.setCurrentRow(3); // the row count: nothing changes
    EXPECT_EQ(combo.currentRow(), 1);
    // Unlike 3 above, -1 is obeyed: it means no row and also clears the text on the face.
    combo.setCurrentRow(-1);
    EXPECT_EQ(combo.currentRow(), -1);
    EXPECT_TRUE(combo.button()->text().isEmpty());

    combo.setCurrentRow(QStringLiteral("shared"));
    EXPECT_EQ(combo.currentRow(), 1); // the first of two rows with that id
    EXPECT_EQ(combo.currentId(), "shared");
    // An unknown id leaves the selection alone instead of clearing it.
    combo.setCurrentRow(QStringLiteral("none"));
    EXPECT_EQ(combo.currentRow(), 1);

    // Filled with a marker first, to prove that a failed getItem leaves both outputs untouched.
    QString text = "keep", id = "keep";
    EXPECT_FALSE(combo.getItem(3, text, id));
    EXPECT_FALSE(combo.getItem(-1, text, id));
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(id, "keep");
    EXPECT_TRUE(combo.getItem(2, text, id));
    EXPECT_EQ(text, "Screen");
    EXPECT_EQ(id, "shared");

    combo.clear();
    // Rows added by text alone have an empty id, so an empty currentId does not by itself mean
    // that no row is selected.
    combo.addItems({"One", "Two"});
    combo.setCurrentRow(0);
    EXPECT_TRUE(combo.currentId().isEmpty());
}

// Rows exactly 20 pixels high.
struct TwentyHigh : QItemDelegate {
    // A fixed size keeps the sums below independent of the font on the machine.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, 20}; }
};

TEST(ComboBox, PanelBackgroundFitsTheRows) {
    // Declared before the combo so that it is destroyed after it. The combo then detaches itself
    // from its parent; in the other order the window would try to delete an object on the stack.
    QWidget window;
    ComboBox combo(&window);
    TwentyHigh rows;
    // The view does not take ownership of a delegate, so this one can live on the stack.
    combo.listView()->setItemDelegate(&rows);
    combo.setButtonImages(kComboBoxDir + "combo_box_video_n.png", kComboBoxDir + "combo_box_video_h.png",
                          kComboBoxDir + "combo_box_video_p.png", kComboBoxDir + "combo_box_video_d.png");
    combo.setListViewImage(kComboBoxDir + "combo_box_bg2.png");
    for (const char* name : {"A", "B", "C"})
        combo.addItem(name, name);
    // S comes to 22 for each 20-pixel row and T is S less 10: three rows give 66 and 56, two rows
    // give 44 and 34.
    combo.correctListViewImage(); // S = 66, T = 56
    EXPECT_EQ(combo.listImage().height(), 106);
    EXPECT_EQ(combo.listImage().width(), combo.m_listWidth);
    EXPECT_EQ(combo.openHeight(), 26 + 66 + 10 + 5);
    EXPECT_EQ(combo.size(), combo.button()->size()); // closed
    // Refilled shorter at the same width: the panel made for the first fill is not the one shown.
    combo.removeItem(2);
    combo.correctListViewImage(); // S = 44, T = 34
    // The expected panel is built afresh from the skin, first to the list's width and then to the
    // T of two rows.
    const QImage skin(kComboBoxDir + "combo_box_bg2.png");
    EXPECT_EQ(combo.listImage(), ComboBox::resizeImageHeightByCropping(
                                     ComboBox::resizeImageWidthByCropping(skin, combo.m_listWidth), 34));
}

// A shown, active window whose two-row combo has been opened by a click, with no row selected yet.
// The window is the combo's parent and deletes it, so tests use the raw pointer without freeing
// it.
struct Open {
    QWidget window;
    ComboBox* combo;
    EventCounter chosen;
    Open() {
        window.resize(400, 300);
        combo = new ComboBox(&window);
        combo->setButtonImages(kComboBoxDir + "combo_box_video_n.png", kComboBoxDir + "combo_box_video_h.png",
                               kComboBoxDir + "combo_box_video_p.png",
                               kComboBoxDir + "combo_box_video_d.png");
        combo->setScrollImages(kScroll + "scup.png", kScroll + "scup_h.png", kScroll + "scup_p.png",
                               kScroll + "scup_d.png", kScroll + "scdwn.png", kScroll + "scdwn_h.png",
                               kScroll + "scdwn_p.png", kScroll + "scdwn_d.png", kScroll + "scrub.png",
                               kScroll + "scrub_h.png", kScroll + "scrub_p.png", kScroll + "scrub_d.png",
                               kScroll + "scroll_bk.png");
        combo->setListViewImage(kComboBoxDir + "combo_box_bg2.png");
        combo->addItem("Camera", "cam");
        combo->addItem(QIcon(QPixmap(":/res/transp/vry.png")), "Screen", "screen");
        // Has to follow the addItem calls, as the panel is fitted to the rows present at this
        // moment.
        combo->correctListViewImage();
        // Connected before the click that opens the list, so a count of 0 later also proves that
        // opening alone reports no choice.
        combo->m_itemSelectedEvent = &chosen;
        window.show();
        window.activateWindow();
        // Qt gives keyboard focus only within an active window, and the focus check below depends
        // on it. The checks here are EXPECT because gtest's ASSERT macros cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(combo->button(), Qt::LeftButton);
        EXPECT_TRUE(combo->listView()->isVisible());
        // Focus sits on the combo and not on its list, which is why the keyboard test sends its
        // keys to the combo.
        EXPECT_TRUE(combo->hasFocus());
    }
};

// Each block builds its own Open, so one way of closing cannot hide the failure of another. Only
// the last block may raise the choice count.
TEST(ComboBox, EveryWayOfClosing) {
    {
        SCOPED_TRACE("second click on the face");
        Open o;
        QTest::mouseClick(o.combo->button(), Qt::LeftButton);
        EXPECT_FALSE(o.combo->listView()->isVisible());
        // Closing must also shrink the widget back to its face, or the combo would go on covering
        // what lies beneath it.
        EXPECT_EQ(o.combo->size(), o.combo->button()->size());
    }
    {
        SCOPED_TRACE("focus elsewhere");
        Open o;
        QWidget other(&o.window);
        // The widget needs a focus policy and must be visible before setFocus can move the focus
        // off the combo at once.
        other.setFocusPolicy(Qt::StrongFocus);
        other.show();
        other.setFocus();
        EXPECT_FALSE(o.combo->listView()->isVisible());
    }
    {
        SCOPED_TRACE("mouse leaves");
        Open o;
        // Sent directly, so the result does not depend on where the real pointer is.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(o.combo, &leave);
        EXPECT_FALSE(o.combo->listView()->isVisible());
        EXPECT_EQ(o.chosen.count, 0);
    }
    {
        SCOPED_TRACE("a choice");
        Open o;
        // Gives the face an overlay before the choice, so the checks below also cover a face that
        // has one.
        o.combo->button()->setOverlay(QImage(4, 4, QImage::Format_ARGB32), 185, 5);
        ListView* list = o.combo->listView();
        // visualRect answers in viewport coordinates, so the click has to go to the viewport and
        // not to the list itself.
        const QRect row = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        EXPECT_EQ(o.chosen.count, 1);
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(o.combo->currentId(), "screen");
        EXPECT_EQ(o.combo->button()->text(), "Screen");
    }
}

// The open list takes the keyboard as a drop-down does: the arrows move, Return picks, Escape
// closes on the row it opened with; closed, Space opens it.
TEST(ComboBox, TheKeyboardMovesPicksAndCloses) {
    {
        SCOPED_TRACE("down, return");
        Open o;
        // Selecting from code is not a choice by the user: the count is still 0 further down.
        o.combo->setCurrentRow(0);
        QTest::keyClick(o.combo, Qt::Key_Down);
        // From row 0 the first key reaches row 1 and the second must stay there; a selection that
        // wrapped round would end on "cam".
        QTest::keyClick(o.combo, Qt::Key_Down); // stops at the last row
        EXPECT_TRUE(o.combo->listView()->isVisible());
        EXPECT_EQ(o.chosen.count, 0);
        QTest::keyClick(o.combo, Qt::Key_Return);
        EXPECT_FALSE(o.combo->listView()->isVisible());
        EXPECT_EQ(o.chosen.count, 1);
        EXPECT_EQ(o.combo->currentId(), "screen");
        EXPECT_EQ(o.combo->button()->text(), "Screen");
    }
    {
        SCOPED_TRACE("up, escape");
        Open o;
        // The fixture opened the list with no row selected. Closing it first lets row 1 be set
        // while closed, so that the next opening has a row for Escape to return to.
        QTest::keyClick(o.combo, Qt::Key_Escape);
        ASSERT_FALSE(o.combo->listView()->isVisible());
        o.combo->setCurrentRow(1);
        QTest::keyClick(o.combo, Qt::Key_Space);
        ASSERT_TRUE(o.combo->listView()->isVisible());
        QTest::keyClick(o.combo, Qt::Key_Up);
        // The arrow changes the current row at once, before anything is confirmed, so Escape has
        // to put "screen" back and not merely hide the list.
        EXPECT_EQ(o.combo->currentId(), "cam");
        QTest::keyClick(o.combo, Qt::Key_Escape);
        EXPECT_FALSE(o.combo->listView()->isVisible());
        EXPECT_EQ(o.chosen.count, 0);
        EXPECT_EQ(o.combo->currentId(), "screen");
    }
}

// A list longer than the panel shows its skinned bar along the list's right edge, inside the
// list (the bar sits in the scroll area's own holder, so only a re-laid-out bar is in view).
TEST(ComboBox, LongListShowsItsBarAtTheRightEdge) {
    Open open;
    ComboBox& combo = *open.combo;
    // Open arrives with the list showing; it is closed so that the extra rows are measured before
    // the next opening.
    combo.setListViewVisible(false);
    for (int i = 0; i < 14; ++i)
        combo.addItem(QString::number(i), QString::number(i));
    // Fits the panel again, now for 16 rows: the fixture's two and the 14 added here.
    combo.correctListViewImage();
    combo.setListViewVisible(true);
    // Lets pending layout events run before the bar's position is read.
    QApplication::processEvents();
    QScrollBar* bar = combo.listView()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // The bar is not a direct child of the list, so its own geometry is relative to another widget
    // and must be mapped.
    const QRect inList(bar->mapTo(combo.listView(), QPoint()), bar->size());
    // QRect::right() is left + width - 1, so the last pixel column inside the list is width() - 1.
    EXPECT_EQ(inList.right(), combo.listView()->width() - 1);
    EXPECT_EQ(inList.width(), 21);
    EXPECT_TRUE(combo.listView()->rect().contains(inList));
}

// A drop-down skinned as the main window's video source list: down panel, bar and delegate.
ComboBox* videoSourceCombo(QWidget& window, ComboBox::RowPainter rows) {
    // The window owns the combo; callers must not delete it or use it after the window is gone.
    auto* made = new ComboBox(&window, rows);
    ComboBox& combo = *made;
    combo.setButtonImages(kComboBoxDir + "combo_box_video_n.png", kComboBoxDir + "combo_box_video_h.png",
                          kComboBoxDir + "combo_box_video_p.png", kComboBoxDir + "combo_box_video_d.png");
    combo.setListViewImage(kComboBoxDir + "combo_box_bg2.png");
    combo.setListViewDownpanelImage(kComboBoxDir + "combobox_buttondown.png",
                                    kComboBoxDir + "combobox_buttondown_h.png",
                                    kComboBoxDir + "combobox_buttondown_p.png",
                                    kComboBoxDir + "combobox_buttondown_p.png", 10, 8, "More");
    combo.setScrollImages(kScroll + "scup.png", kScroll + "scup_h.png", kScroll + "scup_p.png",
                          kScroll + "scup_d.png", kScroll + "scdwn.png", kScroll + "scdwn_h.png",
                          kScroll + "scdwn_p.png", kScroll + "scdwn_d.png", kScroll + "scrub.png",
                          kScroll + "scrub_h.png", kScroll + "scrub_p.png", kScroll + "scrub.png",
                          kScroll + "scroll_bk.png");
    // Parented to the list view, which deletes it, since setItemDelegate takes no ownership. It
    // gets no root services here.
    combo.listView()->setItemDelegate(new ComboBoxDelegate(nullptr, combo.listView()));
    combo.setListViewVisible(false);
    return made;
}

// Once open and drawn, the list's layout gives the bar another height than its own length; a
// refill must not take that height for the panel: it opens as high as after the first fill, list
// and down panel where they were.
TEST(ComboBox, OpensAsHighAfterARefillAsAfterTheFirstFill) {
    QWidget window;
    window.resize(420, 400);
    ComboBox& combo = *videoSourceCombo(window, ComboBox::RowPainter::OwnersDelegate);
    // The same steps serve both fills, so a difference between the two openings can come only from
    // what the first one left behind.
    const auto fill = [&combo] {
        combo.clear();
        combo.addItem("No Camera", "none");
        combo.correctListViewImage();
    };
    fill();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    combo.setListViewVisible(true);
    // Grabbing renders the open combo, which brings it to the laid-out state that the refill has
    // to cope with.
    const QImage opened = combo.grab().toImage();
    const QSize first = combo.size();
    const QRect list = combo.listView()->geometry();
    const QRect panel = combo.downpanelButton()->geometry();
    combo.setListViewVisible(false);
    fill();
    combo.setListViewVisible(true);
    EXPECT_EQ(combo.size(), first);
    EXPECT_EQ(combo.listView()->geometry(), list);
    EXPECT_EQ(combo.downpanelButton()->geometry(), panel);
    EXPECT_TRUE(combo.grab().toImage() == opened);
}

// A drop-down whose rows the owner's delegate paints takes the list's sheet only when first
// opened; it must look and measure as one that took it at once: filled before the first opening
// and again after it, closed, open, with a row under the mouse, scrolled to the end.
TEST(ComboBox, ListStyledAtFirstOpeningLooksAsOneStyledAtOnce) {
    QWidget window;
    window.resize(420, 400);
    // Index 0 is the combo whose list paints its rows, index 1 the one left to the owner's
    // delegate; apart from position they get the same calls.
    ComboBox* combos[2];
    for (int i = 0; i < 2; ++i) {
        combos[i] = videoSourceCombo(window, i == 0 ? ComboBox::RowPainter::List
                                                    : ComboBox::RowPainter::OwnersDelegate);
        combos[i]->move(10 + 200 * i, 10);
    }
    window.show();
    // Compares size, list geometry and rendered pixels after pending events have run; the state's
    // name appears in any failure.
    const auto same = [&combos](const char* state) {
        SCOPED_TRACE(state);
        QApplication::processEvents();
        EXPECT_EQ(combos[0]->size(), combos[1]->size());
        EXPECT_EQ(combos[0]->listView()->geometry(), combos[1]->listView()->geometry());
        EXPECT_TRUE(combos[0]->grab().toImage() == combos[1]->grab().toImage());
        // Open rows light up under a real pointer only where hover events are sent.
        const ListView* lists[] = {combos[0]->listView(), combos[1]->listView()};
        // Checked only while open, because a combo not yet opened has not taken its sheet and its
        // attributes may still differ.
        if (lists[0]->isVisible()) {
            EXPECT_EQ(lists[0]->testAttribute(Qt::WA_Hover), lists[1]->testAttribute(Qt::WA_Hover));
            EXPECT_EQ(lists[0]->viewport()->testAttribute(Qt::WA_Hover),
                      lists[1]->viewport()->testAttribute(Qt::WA_Hover));
            EXPECT_EQ(lists[0]->viewport()->hasMouseTracking(), lists[1]->viewport()->hasMouseTracking());
        }
    };
    const auto fill = [&combos](int rows) {
        for (ComboBox* combo : combos) {
            combo->clear();
            for (int row = 0; row < rows; ++row)
                combo->addItem(QStringLiteral("Device %1").arg(row), QString::number(row));
            combo->correctListViewImage();
            // Gives both faces a text to draw, so the closed pictures compare more than empty
            // skins.
            combo->setCurrentRow(1);
        }
    };
    const auto each = [&combos](const std::function<void(ComboBox&)>& act) {
        for (ComboBox* combo : combos)
            act(*combo);
    };
    fill(14);
    same("filled, closed");
    each([](ComboBox& combo) { combo.setListViewVisible(true); });
    same("open");
    each([](ComboBox& combo) {
        QWidget* rows = combo.listView()->viewport();
        const QPoint at = combo.listView()->visualRect(combo.model()->index(0)).center();
        // Carries the position, the global position and an old position one pixel away. It is
        // aimed at row 0 while row 1 is current, so hover and selection fall on different rows.
        QHoverEvent hover(QEvent::HoverMove, QPointF(at), QPointF(rows->mapToGlobal(at)),
                          QPointF(at - QPoint(1, 1)));
        QApplication::sendEvent(rows, &hover);
    });
    same("a row under the mouse");
    each([](ComboBox& combo) {
        combo.listView()->verticalScrollBar()->setValue(combo.listView()->verticalScrollBar()->maximum());
    });
    same("scrolled to the end");
    each([](ComboBox& combo) { combo.setListViewVisible(false); });
    // Goes from 14 rows scrolled to the end down to 3, so a leftover scroll position or panel
    // height would show in the comparisons that follow.
    fill(3);
    same("filled again, closed");
    each([](ComboBox& combo) { combo.setListViewVisible(true); });
    same("open again");
}

TEST(ComboBox, DownPanelHandlerSetBeforeThePanelExists) {
    QWidget window;
    ComboBox combo(&window);
    EventCounter pressed;
    combo.setDownpanelPressedEvent(&pressed); // no panel yet: kept
    combo.setButtonImages(kComboBoxDir + "combo_box_video_n.png", kComboBoxDir + "combo_box_video_h.png",
                          kComboBoxDir + "combo_box_video_p.png", kComboBoxDir + "combo_box_video_d.png");
    combo.setListViewDownpanelImage(
        kComboBoxDir + "combobox_buttondown.png", kComboBoxDir + "combobox_buttondown_h.png",
        kComboBoxDir + "combobox_buttondown_p.png", kComboBoxDir + "combobox_buttondown.png", 10, 8,
        "Find out more about certified devices");
    ASSERT_NE(combo.downpanelButton(), nullptr);
    // This combo has no rows and no list picture, so heights are stored without a call to
    // correctListViewImage.
    combo.storeHeights();
    window.show();
    combo.setListViewVisible(true);
    QTest::mouseClick(combo.downpanelButton(), Qt::LeftButton);
    EXPECT_EQ(pressed.count, 1);
}

// A root that offers the two certified marks in plain colours.
struct MarkRoot : RootServices {
    // The marks are members because certifiedMark hands out their addresses: the root must outlive
    // whatever uses them. Their colours differ so that one pixel tells which was drawn.
    QImage plain{66, 14, QImage::Format_ARGB32};
    QImage highlighted{66, 13, QImage::Format_ARGB32};
    MarkRoot() {
        plain.fill(Qt::green);
        highlighted.fill(Qt::magenta);
    }
    void execCommandInQtThread(std::unique_ptr<Command>) override {}
    // Both settings calls return the value passed in, as if nothing had been stored.
    int globalIntSetting(const std::string&, int value) override { return value; }
    bool globalBoolSetting(const std::string&, bool value) override { return value; }
    std::string levelName(int) override { return {}; }
    const QImage* certifiedMark(bool h) override { return h ? &highlighted : &plain; }
};

TEST(ComboBoxDelegate, MarkOnBadgedRowsOnly) {
    MarkRoot root;
    ComboBoxDelegate delegate(&root);
    DeviceListModel model;
    // Red differs from both mark colours, so a badge painted at the probed place could not pass
    // for a mark.
    QPixmap badge(4, 4);
    badge.fill(Qt::red);
    model.addItem("Certified", QIcon(badge), "c");
    model.addItem("Plain", "p");
    struct Case {
        const char* name;
        int row;
        QStyle::State state;
        QRgb mark; // at the mark's place; 0 where none is drawn
    } cases[] = {
        {"badge", 0, QStyle::State_Enabled, qRgb(0, 255, 0)},
        {"badge under the mouse and selected", 0, QStyle::State_MouseOver | QStyle::State_Selected,
         qRgb(255, 0, 255)},
        {"no badge", 1, QStyle::State_Enabled, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage row(200, 24, QImage::Format_ARGB32);
        // Starts fully transparent, so a pixel still 0 after painting means nothing was drawn
        // there.
        row.fill(0);
        QPainter painter(&row);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 200, 24);
        option.state = c.state;
        delegate.paint(&painter, option, model.index(c.row));
        painter.end();
        // The mark is 66 wide and ends 5 pixels from the right edge, so it starts at x = 129; the
        // probe at 159 lies 30 pixels inside it.
        EXPECT_EQ(row.pixel(200 - 5 - 66 + 30, 8), c.mark);
    }
}

} // namespace
