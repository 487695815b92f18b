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
#include <vector>

namespace {

const QString kComboBoxDir = ":/res/transp/combo_box/";
const QString kScroll = ":/res/transp/scroll/v_small/";

// An image whose pixel in column x is the colour x, one row high.
QImage columns(int width) {
    QImage image(width, 2, QImage::Format_ARGB32);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < 2; ++y)
            image.setPixel(x, y, qRgb(x, y, 0));
    return image;
}

TEST(ComboBox, WideningRepeatsTheMiddleColumn) {
    struct Case {
        int from, to;
        std::vector<int> sourceColumns;
    } cases[] = {
        {5, 8, {0, 1, 2, 2, 2, 2, 3, 4}},
        {4, 6, {0, 1, 2, 2, 2, 3}},
        {6, 6, {0, 1, 2, 3, 4, 5}},
        {6, 4, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB888}) {
            const QImage wide = ComboBox::resizeImageWidthByCropping(columns(c.from).convertToFormat(format), c.to);
            ASSERT_EQ(wide.width(), int(c.sourceColumns.size()));
            EXPECT_EQ(wide.format(), format);
            for (int x = 0; x < wide.width(); ++x) {
                EXPECT_EQ(qRed(wide.pixel(x, 0)), c.sourceColumns[size_t(x)]) << x;
                EXPECT_EQ(qGreen(wide.pixel(x, 1)), 1);
            }
        }
    }
    EXPECT_TRUE(ComboBox::resizeImageWidthByCropping(QImage(), 10).isNull());
    EXPECT_TRUE(ComboBox::resizeImageHeightByCropping(QImage(), 10).isNull());
}

struct Filled {
    ComboBox combo;
    Filled() {
        combo.addItem("Camera", "cam");
        combo.addItem("Card", QIcon(), "shared");
        combo.addItem("Screen", "shared");
    }
};

TEST(ComboBox, SelectionByRowAndById) {
    Filled f;
    ComboBox& combo = f.combo;
    EXPECT_EQ(combo.currentRow(), -1);
    EXPECT_TRUE(combo.currentId().isEmpty());

    combo.setCurrentRow(1);
    EXPECT_EQ(combo.currentRow(), 1);
    EXPECT_EQ(combo.button()->text(), "Card");
    combo.setCurrentRow(3); // the row count: nothing changes
    EXPECT_EQ(combo.currentRow(), 1);
    combo.setCurrentRow(-1);
    EXPECT_EQ(combo.currentRow(), -1);
    EXPECT_TRUE(combo.button()->text().isEmpty());

    combo.setCurrentRow(QStringLiteral("shared"));
    EXPECT_EQ(combo.currentRow(), 1); // the first of two rows with that id
    EXPECT_EQ(combo.currentId(), "shared");
    combo.setCurrentRow(QStringLiteral("none"));
    EXPECT_EQ(combo.currentRow(), 1);

    QString text = "keep", id = "keep";
    EXPECT_FALSE(combo.getItem(3, text, id));
    EXPECT_FALSE(combo.getItem(-1, text, id));
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(id, "keep");
    EXPECT_TRUE(combo.getItem(2, text, id));
    EXPECT_EQ(text, "Screen");
    EXPECT_EQ(id, "shared");

    combo.clear();
    combo.addItems({"One", "Two"});
    combo.setCurrentRow(0);
    EXPECT_TRUE(combo.currentId().isEmpty());
}

// The list is made, with the rows and its row painter, when first opened: refilled before that or
// after, it shows the last fill, and a pick from it reaches the face.
TEST(ComboBox, ListShowsTheLastFillWhenOpened) {
    for (const bool openedBefore : {false, true}) {
        SCOPED_TRACE(openedBefore);
        Filled f;
        ComboBox& combo = f.combo;
        auto* rows = new QItemDelegate;
        combo.setRowDelegate(rows);
        // Found as a child: the accessor would make the list itself.
        EXPECT_EQ(combo.findChild<ListView*>(), nullptr);
        if (openedBefore) {
            combo.setListViewVisible(true);
            combo.setListViewVisible(false);
        }
        combo.clear();
        combo.addItems({"One", "Two"});
        EXPECT_EQ(combo.currentRow(), -1);
        combo.setListViewVisible(true);
        auto* list = combo.findChild<ListView*>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(rows->parent(), list);
        ASSERT_EQ(list->model(), combo.model());
        EXPECT_EQ(list->model()->rowCount(), 2);
        EXPECT_EQ(list->itemDelegate(), rows);
        list->setCurrentIndex(combo.model()->index(1));
        combo.itemSelected();
        EXPECT_EQ(combo.button()->text(), "Two");
        EXPECT_EQ(combo.currentRow(), 1);
        EXPECT_FALSE(list->isVisible());
    }
}

// Rows exactly 20 pixels high.
struct TwentyHigh : QItemDelegate {
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, 20}; }
};

TEST(ComboBox, PanelBackgroundFitsTheRows) {
    QWidget window;
    ComboBox combo(&window);
    TwentyHigh rows;
    combo.listView()->setItemDelegate(&rows);
    combo.setButtonImages(kComboBoxDir + "combo_box_video_n.png", kComboBoxDir + "combo_box_video_h.png",
                          kComboBoxDir + "combo_box_video_p.png", kComboBoxDir + "combo_box_video_d.png");
    combo.setListViewImage(kComboBoxDir + "combo_box_bg2.png");
    for (const char* name : {"A", "B", "C"})
        combo.addItem(name, name);
    combo.correctListViewImage(); // S = 66, T = 56
    EXPECT_EQ(combo.listImage().height(), 106);
    EXPECT_EQ(combo.listImage().width(), combo.m_listWidth);
    EXPECT_EQ(combo.openHeight(), 26 + 66 + 10 + 5);
    EXPECT_EQ(combo.size(), combo.button()->size()); // closed
    // Refilled shorter at the same width: the panel kept for the first fill is not the one shown.
    combo.removeItem(2);
    combo.correctListViewImage(); // S = 44, T = 34
    const QImage skin(kComboBoxDir + "combo_box_bg2.png");
    EXPECT_EQ(combo.listImage(), ComboBox::resizeImageHeightByCropping(
                                     ComboBox::resizeImageWidthByCropping(skin, combo.m_listWidth), 34));
}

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
        combo->correctListViewImage();
        combo->m_itemSelectedEvent = &chosen;
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(combo->button(), Qt::LeftButton);
        EXPECT_TRUE(combo->listView()->isVisible());
        EXPECT_TRUE(combo->hasFocus());
    }
};

TEST(ComboBox, EveryWayOfClosing) {
    {
        SCOPED_TRACE("second click on the face");
        Open o;
        QTest::mouseClick(o.combo->button(), Qt::LeftButton);
        EXPECT_FALSE(o.combo->listView()->isVisible());
        EXPECT_EQ(o.combo->size(), o.combo->button()->size());
    }
    {
        SCOPED_TRACE("focus elsewhere");
        Open o;
        QWidget other(&o.window);
        other.setFocusPolicy(Qt::StrongFocus);
        other.show();
        other.setFocus();
        EXPECT_FALSE(o.combo->listView()->isVisible());
    }
    {
        SCOPED_TRACE("mouse leaves");
        Open o;
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(o.combo, &leave);
        EXPECT_FALSE(o.combo->listView()->isVisible());
        EXPECT_EQ(o.chosen.count, 0);
    }
    {
        SCOPED_TRACE("a choice");
        Open o;
        o.combo->button()->setOverlay(QImage(4, 4, QImage::Format_ARGB32), 185, 5);
        ListView* list = o.combo->listView();
        const QRect row = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        EXPECT_EQ(o.chosen.count, 1);
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(o.combo->currentId(), "screen");
        EXPECT_EQ(o.combo->button()->text(), "Screen");
    }
}

// A list longer than the panel shows its skinned bar along the list's right edge, inside the
// list (the bar sits in the scroll area's own holder, so only a re-laid-out bar is in view).
TEST(ComboBox, LongListShowsItsBarAtTheRightEdge) {
    Open open;
    ComboBox& combo = *open.combo;
    combo.setListViewVisible(false);
    for (int i = 0; i < 14; ++i)
        combo.addItem(QString::number(i), QString::number(i));
    combo.correctListViewImage();
    combo.setListViewVisible(true);
    QApplication::processEvents();
    QScrollBar* bar = combo.listView()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const QRect inList(bar->mapTo(combo.listView(), QPoint()), bar->size());
    EXPECT_EQ(inList.right(), combo.listView()->width() - 1);
    EXPECT_EQ(inList.width(), 21);
    EXPECT_TRUE(combo.listView()->rect().contains(inList));
}

// A drop-down skinned as the main window's video source list: down panel, bar and delegate; its
// list made with it or when first needed.
ComboBox* videoSourceCombo(QWidget& window, ComboBox::RowPainter rows, bool listAtOnce = true) {
    auto* made = new ComboBox(&window, rows);
    ComboBox& combo = *made;
    if (listAtOnce)
        combo.listView();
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
    combo.setRowDelegate(new ComboBoxDelegate(nullptr, nullptr));
    // Widened as the window widens it, which lays the panel out again.
    combo.m_buttonWidth = 190;
    combo.m_listWidth = 190;
    combo.setButtonImages(kComboBoxDir + "combo_box_video_n.png", kComboBoxDir + "combo_box_video_h.png",
                          kComboBoxDir + "combo_box_video_p.png", kComboBoxDir + "combo_box_video_d.png");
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
    const auto fill = [&combo] {
        combo.clear();
        combo.addItem("No Camera", "none");
        combo.correctListViewImage();
    };
    fill();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    combo.setListViewVisible(true);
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

// A drop-down whose rows the owner's delegate paints takes the list's sheet only when first opened,
// and a list can be made only when first needed; each must look and measure as a list made and
// styled with the drop-down: built and drawn hidden, opened before the first fill or not, filled,
// closed, open, with a row under the mouse, scrolled to the end, and filled again.
TEST(ComboBox, ListMadeOrStyledLateLooksAsOneMadeAndStyledAtOnce) {
    struct Late {
        const char* name;
        ComboBox::RowPainter rows;
        bool listAtOnce;
    };
    const Late lates[] = {
        {"styled when first opened", ComboBox::RowPainter::OwnersDelegate, true},
        {"made and styled when first needed", ComboBox::RowPainter::OwnersDelegate, false},
        {"made when first needed", ComboBox::RowPainter::List, false},
    };
    for (const bool openedBeforeFill : {false, true}) {
        SCOPED_TRACE(openedBeforeFill ? "opened before the first fill" : "filled first");
        QWidget window;
        window.resize(840, 400);
        std::vector<ComboBox*> combos{videoSourceCombo(window, ComboBox::RowPainter::List)};
        for (const Late& late : lates)
            combos.push_back(videoSourceCombo(window, late.rows, late.listAtOnce));
        for (size_t i = 0; i < combos.size(); ++i)
            combos[i]->move(10 + 205 * int(i), 10);
        const auto same = [&](const char* state) {
            SCOPED_TRACE(state);
            QApplication::processEvents();
            const ComboBox& once = *combos[0];
            // Found as children: the accessor would make a list.
            const auto* onceList = once.findChild<ListView*>();
            for (size_t i = 1; i < combos.size(); ++i) {
                SCOPED_TRACE(lates[i - 1].name);
                const ComboBox& late = *combos[i];
                EXPECT_EQ(late.size(), once.size());
                EXPECT_EQ(late.openHeight(), once.openHeight());
                EXPECT_EQ(late.downpanelButton()->geometry(), once.downpanelButton()->geometry());
                EXPECT_TRUE(late.listImage() == once.listImage());
                EXPECT_TRUE(combos[i]->grab().toImage() == combos[0]->grab().toImage());
                if (!onceList->isVisible())
                    continue;
                const auto* lateList = late.findChild<ListView*>();
                ASSERT_NE(lateList, nullptr);
                EXPECT_EQ(lateList->geometry(), onceList->geometry());
                EXPECT_EQ(lateList->verticalScrollBar()->geometry(), onceList->verticalScrollBar()->geometry());
                // Open rows light up under a real pointer only where hover events are sent.
                EXPECT_EQ(lateList->testAttribute(Qt::WA_Hover), onceList->testAttribute(Qt::WA_Hover));
                EXPECT_EQ(lateList->viewport()->testAttribute(Qt::WA_Hover),
                          onceList->viewport()->testAttribute(Qt::WA_Hover));
                EXPECT_EQ(lateList->viewport()->hasMouseTracking(), onceList->viewport()->hasMouseTracking());
            }
        };
        const auto each = [&combos](const std::function<void(ComboBox&)>& act) {
            for (ComboBox* combo : combos)
                act(*combo);
        };
        const auto fill = [&each](int rows) {
            each([rows](ComboBox& combo) {
                combo.clear();
                for (int row = 0; row < rows; ++row)
                    combo.addItem(QStringLiteral("Device %1").arg(row), QString::number(row));
                combo.correctListViewImage();
                combo.setCurrentRow(1);
            });
        };
        const auto open = [&each](bool shown) {
            each([shown](ComboBox& combo) { combo.setListViewVisible(shown); });
        };
        // Drawn while hidden, a list made with the drop-down is laid out with it.
        window.grab();
        same("built");
        window.show();
        if (openedBeforeFill) {
            open(true);
            same("open before any fill");
            open(false);
        }
        fill(14);
        same("filled, closed");
        open(true);
        same("open");
        each([](ComboBox& combo) {
            QWidget* rows = combo.listView()->viewport();
            const QPoint at = combo.listView()->visualRect(combo.model()->index(0)).center();
            QHoverEvent hover(QEvent::HoverMove, QPointF(at), QPointF(rows->mapToGlobal(at)),
                              QPointF(at - QPoint(1, 1)));
            QApplication::sendEvent(rows, &hover);
        });
        same("a row under the mouse");
        each([](ComboBox& combo) {
            combo.listView()->verticalScrollBar()->setValue(combo.listView()->verticalScrollBar()->maximum());
        });
        same("scrolled to the end");
        open(false);
        fill(3);
        same("filled again, closed");
        open(true);
        same("open again");
    }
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
    combo.storeHeights();
    window.show();
    combo.setListViewVisible(true);
    QTest::mouseClick(combo.downpanelButton(), Qt::LeftButton);
    EXPECT_EQ(pressed.count, 1);
}

// A root that offers the two certified marks in plain colours.
struct MarkRoot : RootServices {
    QImage plain{66, 14, QImage::Format_ARGB32};
    QImage highlighted{66, 13, QImage::Format_ARGB32};
    MarkRoot() {
        plain.fill(Qt::green);
        highlighted.fill(Qt::magenta);
    }
    void execCommandInQtThread(std::unique_ptr<Command>) override {}
    int globalIntSetting(const std::string&, int value) override { return value; }
    bool globalBoolSetting(const std::string&, bool value) override { return value; }
    std::string levelName(int) override { return {}; }
    const QImage* certifiedMark(bool h) override { return h ? &highlighted : &plain; }
};

TEST(ComboBoxDelegate, MarkOnBadgedRowsOnly) {
    MarkRoot root;
    ComboBoxDelegate delegate(&root);
    DeviceListModel model;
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
        row.fill(0);
        QPainter painter(&row);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 200, 24);
        option.state = c.state;
        delegate.paint(&painter, option, model.index(c.row));
        painter.end();
        EXPECT_EQ(row.pixel(200 - 5 - 66 + 30, 8), c.mark);
    }
}

} // namespace
