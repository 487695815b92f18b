/*
 * Checks the list model behind the drop-down, the routine that stretches a skin between fixed
 * ends, and the height of the delegate's rows. The model is changed while a real view and Qt's
 * model tester are attached, so a change announced wrongly fails even when the stored data is
 * right.
 */
#include "gui/widgets/ComboBoxDelegate.h"
#include "gui/widgets/DeviceListModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

QIcon someIcon(Qt::GlobalColor colour) {
    QPixmap pixmap(10, 10);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

TEST(DeviceListModel, ViewsFollowAddRemoveAndClear) {
    DeviceListModel model;
    // Checks the model's signals and indexes on each change and aborts at the first breach.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QListView view;
    view.setModel(&model);
    view.show();
    const QIcon badge = someIcon(Qt::green);
    const QIcon icon = someIcon(Qt::red);
    model.addItem("Camera", "cam0");
    model.addItem("Card", "detail", badge, "card0");
    model.addItem(icon, "Screen", "screen0");
    model.addItemDev("Camera", "second", "cam1");
    QApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 4);
    // Names may repeat: count tells how many rows carry one.
    EXPECT_EQ(model.count("Camera"), 2);
    EXPECT_EQ(model.count("None"), 0);

    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(), "Card");
    EXPECT_TRUE(model.data(model.index(1), DeviceListModel::BadgeRole).isValid());
    EXPECT_FALSE(model.data(model.index(0), DeviceListModel::BadgeRole).isValid());
    EXPECT_TRUE(model.getIcon(model.index(1)).isNull()); // a badge is no decoration
    EXPECT_FALSE(model.getIcon(model.index(2)).isNull());
    EXPECT_TRUE(model.data(model.index(2), Qt::DecorationRole).isValid());
    EXPECT_FALSE(model.data(model.index(2), Qt::ToolTipRole).isValid());

    model.removeItem(3);
    // Neither 7 nor -1 is a row, so both calls must leave the three remaining rows alone.
    model.removeItem(7);
    model.removeItem(-1);
    QApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.getId(2), "screen0");
    EXPECT_FALSE(model.getIcon(model.index(2)).isNull());
    // Rows move up after a removal, and the badge has to move with its row from 1 to 0.
    model.removeItem(0);
    EXPECT_EQ(model.getId(0), "card0");
    EXPECT_TRUE(model.data(model.index(0), DeviceListModel::BadgeRole).isValid());
    EXPECT_FALSE(model.data(model.index(1), DeviceListModel::BadgeRole).isValid());

    // Kept across clear() on purpose: an index whose row is gone must give an invalid value and
    // not read past the rows.
    const QModelIndex stale = model.index(1);
    model.clear();
    QApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(stale, Qt::DisplayRole).isValid());
}

TEST(DeviceListModel, IdOutsideTheRowsLogsAndAnswersEmpty) {
    DeviceListModel model;
    model.addItem("Camera", "cam0");
    // The nearest wrong numbers on either side of the only row, 0.
    for (int row : {-1, 1}) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(model.getId(row).isEmpty());
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("DeviceListModel::getId Error index " + std::to_string(row)), std::string::npos) << log;
    }
    EXPECT_TRUE(model.getIcon(model.index(5)).isNull());
}

TEST(DrawScaledRectWithFields, CapsStayAndTheMiddleStretches) {
    QImage skin(8, 24, QImage::Format_ARGB32);
    // Red is 30 times the column, at most 210, so dividing a result by 30 gives back its source
    // column.
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 24; ++y)
            skin.setPixel(x, y, qRgb(x * 30, 0, 0));
    QImage target(100, 10, QImage::Format_ARGB32);
    target.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&target);
        drawScaledRectWithFields(&painter, skin, QRect(0, 0, 100, 10), 3, 0, 3, 0);
    }
    const auto sourceColumn = [&](int x) { return qRed(target.pixel(x, 5)) / 30; };
    for (int x : {0, 1, 2})
        EXPECT_EQ(sourceColumn(x), x);
    // The middle is drawn from columns 3 and 4 alone; a blend of the two has a red between 90 and
    // 120, which still divides to 3 or 4.
    for (int x = 3; x <= 96; ++x) {
        EXPECT_GE(sourceColumn(x), 3) << x;
        EXPECT_LE(sourceColumn(x), 4) << x;
    }
    for (int x : {97, 98, 99})
        EXPECT_EQ(sourceColumn(x), x - 92);
    EXPECT_EQ(qAlpha(target.pixel(50, 9)), 255); // the full height
}

TEST(ComboBoxDelegate, RowsOneTaller) {
    DeviceListModel model;
    model.addItem("Camera", "cam0");
    ComboBoxDelegate delegate(nullptr);
    QItemDelegate plain;
    QStyleOptionViewItem option;
    // Measured against a plain QItemDelegate, so the check holds for any font.
    EXPECT_EQ(delegate.sizeHint(option, model.index(0)).height(), plain.sizeHint(option, model.index(0)).height() + 1);
}

} // namespace
