#include "gui/widgets/StyledComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(StyledComboBox, EditableVariants) {
    QWidget window;
    QComboBox* plain = ComboBoxCreateWithStyle(&window, true);
    QComboBoxRightIcon* big = ComboBoxCreateWithStyleBigRight(&window, true);
    QComboBox* readOnly = ComboBoxCreateWithStyle(&window, false);
    ASSERT_NE(plain->lineEdit(), nullptr);
    ASSERT_NE(big->lineEdit(), nullptr);
    EXPECT_EQ(readOnly->lineEdit(), nullptr);
    EXPECT_FALSE(plain->lineEdit()->isReadOnly());
    EXPECT_TRUE(big->lineEdit()->isReadOnly());
    EXPECT_EQ(plain->lineEdit()->font().pixelSize(), 10);
    EXPECT_EQ(plain->lineEdit()->font().weight(), QFont::Bold);
    EXPECT_EQ(big->iconSize(), QSize(24, 24));
    QTest::keyClicks(plain->lineEdit(), "abc");
    EXPECT_EQ(plain->currentText(), "abc");
    QTest::keyClicks(big->lineEdit(), "abc");
    EXPECT_TRUE(big->currentText().isEmpty());

    // Every box shares the one base style; its sheets come from the resources.
    ASSERT_NE(comboWindowsStyle(), nullptr);
    EXPECT_EQ(comboWindowsStyle(), comboWindowsStyle());
    EXPECT_EQ(comboWindowsStyle()->parent(), qApp);
    EXPECT_EQ(comboWindowsStyle()->name().toLower(), "windows");
    EXPECT_TRUE(plain->styleSheet().contains("combo_box/common/combo_box_n.png"));
    EXPECT_TRUE(readOnly->styleSheet().contains("combo_box/combo_box_n.png"));
    EXPECT_TRUE(big->styleSheet().contains("combo_box/common/combo_box_n.png"));
    EXPECT_EQ(plain->palette().color(QPalette::Disabled, QPalette::Light).alpha(), 0);
}

TEST(StyledComboBox, MissingSheetGivesEmptyTextAndALogLine) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(readStyleSheet(":/res/transp/qss/nothing.qss").isEmpty());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("nothing.qss"), std::string::npos);
}

// The columns where the picture differs from the same box painted without its icon.
QRect iconArea(QComboBoxRightIcon& box) {
    const QImage with = box.grab().toImage();
    const QIcon icon = box.itemIcon(0);
    box.setItemIcon(0, QIcon());
    const QImage without = box.grab().toImage();
    box.setItemIcon(0, icon);
    QRect area;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                area |= QRect(x, y, 1, 1);
    return area;
}

TEST(StyledComboBox, RightIconAgainstTheRightEnd) {
    QWidget window;
    QComboBoxRightIcon* box = ComboBoxCreateWithStyleBigRight(&window, false);
    box->resize(200, 26);
    QPixmap red(24, 24);
    red.fill(Qt::red);
    box->addItem(QIcon(red), "Channel");
    window.show();
    const QRect area = iconArea(*box);
    ASSERT_FALSE(area.isEmpty());
    QStyleOptionComboBox option;
    option.initFrom(box);
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    EXPECT_GE(area.left(), field.right() - 28);
    EXPECT_LE(area.right(), field.right());
}

// The read-only big box draws its face without a sheet; it must look as the sheet made it: the
// face in each state through the style, the whole box with text and icon, enabled and disabled,
// and its popup's list keeps the application's font (the quality list measures its rows with it).
TEST(StyledComboBox, ReadOnlyBigFaceLooksAsItsSheetMadeIt) {
    QWidget window;
    window.resize(300, 100);
    QComboBoxRightIcon* box = ComboBoxCreateWithStyleBigRight(&window, false);
    auto* sheeted = new QComboBoxRightIcon(&window);
    sheeted->setStyle(comboWindowsStyle());
    sheeted->setStyleSheet(readStyleSheet(":/res/transp/qss/menu_list_edit.qss") +
                           readStyleSheet(":/res/transp/qss/combobox_big.qss"));
    QPalette colours = sheeted->palette();
    colours.setColor(QPalette::Disabled, QPalette::Light, QColor(0, 0, 0, 0));
    sheeted->setPalette(colours);
    sheeted->setIconSize(QSize(24, 24));
    EXPECT_TRUE(box->styleSheet().isEmpty());
    QPixmap red(24, 24);
    red.fill(Qt::red);
    // Side by side, away from the pointer (a box under it would show its hover picture).
    window.move(400, 400);
    for (QComboBox* each : {static_cast<QComboBox*>(box), static_cast<QComboBox*>(sheeted)}) {
        each->setGeometry(10, each == box ? 20 : 60, 240, 26);
        each->addItem(QIcon(red), "channel W");
    }
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(box->font(), sheeted->font());
    EXPECT_EQ(box->view()->font(), sheeted->view()->font());

    const auto face = [](QComboBox* each, QStyle::State state) {
        QStyleOptionComboBox option;
        option.initFrom(each);
        option.state = state;
        option.subControls = QStyle::SC_All;
        QImage image(each->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(0);
        QPainter painter(&image);
        each->style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, each);
        return std::make_pair(image, each->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                   QStyle::SC_ComboBoxEditField, each));
    };
    using S = QStyle;
    const QStyle::State states[] = {S::State_Enabled,      S::State_None, S::State_Enabled | S::State_MouseOver,
                                    S::State_MouseOver,    S::State_Enabled | S::State_On,
                                    S::State_On | S::State_MouseOver};
    for (QStyle::State state : states) {
        SCOPED_TRACE(int(state));
        const auto ours = face(box, state);
        const auto theirs = face(sheeted, state);
        EXPECT_EQ(ours.first, theirs.first);
        EXPECT_EQ(ours.second, theirs.second);
    }
    // The pressed, hover and disabled pictures differ from the normal one.
    EXPECT_NE(face(box, S::State_Enabled).first, face(box, S::State_Enabled | S::State_MouseOver).first);
    EXPECT_NE(face(box, S::State_Enabled).first, face(box, S::State_Enabled | S::State_On).first);
    EXPECT_NE(face(box, S::State_Enabled).first, face(box, S::State_None).first);
    for (bool enabled : {true, false}) {
        box->setEnabled(enabled);
        sheeted->setEnabled(enabled);
        EXPECT_EQ(box->grab().toImage(), sheeted->grab().toImage()) << enabled;
    }
}

// A quality whose whole text is a pixel or two wider than the face's text rectangle shows without
// its bracketed bitrate: the face keeps to the rectangle the box reports, so no bracket is half cut.
TEST(StyledComboBox, BigFaceDropsTheBracketWhereItsTextRectEnds) {
    QWidget window;
    window.resize(400, 100);
    window.move(400, 400);
    QComboBoxRightIcon* whole = ComboBoxCreateWithStyleBigRight(&window, false);
    QComboBoxRightIcon* name = ComboBoxCreateWithStyleBigRight(&window, false);
    whole->addItem(QStringLiteral("Medium + Mobile (1610Kbps)"));
    name->addItem(QStringLiteral("Medium + Mobile"));
    name->move(0, 40);
    window.show();
    QApplication::processEvents();
    const int textWidth = whole->fontMetrics().horizontalAdvance(whole->currentText());
    const int edges = whole->width() - whole->currentTextRect().width();
    for (int over : {1, 2}) {
        SCOPED_TRACE(over);
        for (QComboBoxRightIcon* box : {whole, name})
            box->resize(textWidth - over + edges, 26);
        ASSERT_EQ(whole->currentTextRect().width(), textWidth - over);
        EXPECT_EQ(whole->grab().toImage(), name->grab().toImage());
    }
}

TEST(StyledComboBox, DisabledTextHasNoEtchedShadow) {
    QWidget window;
    QComboBox* box = ComboBoxCreateWithStyle(&window, false);
    box->resize(200, 20);
    box->addItem("WWWWWWWW");
    box->setEnabled(false);
    window.show();
    const QImage image = box->grab().toImage();
    int text = 0, other = 0;
    const QRgb light = box->palette().color(QPalette::Active, QPalette::Light).rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRgb(qRed(p), qGreen(p), qBlue(p)) == qRgb(0x30, 0x30, 0x30))
                ++text;
            else if (p == light)
                ++other;
        }
    EXPECT_GT(text, 0);
    EXPECT_EQ(other, 0);
}

// The big box skins its bar only when the popup first opens; also when the popup's view was made
// before (as the window's own code does, setting its width).
TEST(StyledComboBox, PopupScrollBarIsSkinned) {
    QWidget window;
    QComboBox* boxes[] = {ComboBoxCreateWithStyle(&window, false),
                          ComboBoxCreateWithStyleBigRight(&window, false),
                          ComboBoxCreateWithStyleBigRight(&window, false)};
    boxes[2]->view()->setFixedWidth(300);
    window.show();
    for (QComboBox* box : boxes) {
        SCOPED_TRACE(box == boxes[0] ? "plain" : box == boxes[1] ? "big" : "big, view made first");
        for (int i = 0; i < 40; ++i)
            box->addItem(QString::number(i));
        box->setMaxVisibleItems(5);
        box->showPopup();
        QScrollBar* bar = box->view()->verticalScrollBar();
        QApplication::processEvents();
        // The sheet's width; Qt's own bar is 16 px.
        EXPECT_EQ(bar->width(), 21);
        if (box != boxes[0]) {
            box->hidePopup();
            continue;
        }
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.pageStep = bar->pageStep();
        option.sliderPosition = bar->sliderPosition();
        option.subControls = QStyle::SC_All;
        const QRect handle =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        // The sheet fixes the handle at 19 px (Qt's slider span adds at most a pixel); the page's share
        // of 5 rows in 40 would make it far longer.
        EXPECT_GE(handle.height(), 19);
        EXPECT_LE(handle.height(), 20);
        box->hidePopup();
    }
}

// A big box that makes its popup only when it first opens looks as one that made it at once: its
// face with an icon (the icon's size is kept for the face), enabled and disabled, and its open
// popup with the application's font, the icon size and the same rows, also opened again.
TEST(StyledComboBox, PopupMadeAtFirstOpeningLooksAsOneMadeAtOnce) {
    QWidget window;
    window.resize(600, 100);
    window.move(400, 400); // away from the pointer
    QComboBoxRightIcon* boxes[] = {ComboBoxCreateWithStyleBigRight(&window, false),
                                   ComboBoxCreateWithStyleBigRight(&window, false, true)};
    QPixmap red(30, 20);
    red.fill(Qt::red);
    for (QComboBoxRightIcon* box : boxes) {
        box->setGeometry(box == boxes[0] ? 10 : 300, 20, 240, 26);
        box->setMaxVisibleItems(18);
        for (int i = 0; i < 25; ++i) {
            if (i % 4 == 1)
                box->addItem(QIcon(red), QStringLiteral("Channel with a long name %1").arg(i));
            else
                box->addItem(QStringLiteral("Channel %1").arg(i));
        }
        box->setCurrentIndex(1);
        box->setPopupWidth(440);
    }
    // What a caller measures the rows with before the popup exists.
    EXPECT_EQ(boxes[1]->popupFont(), boxes[0]->popupFont());
    EXPECT_EQ(boxes[1]->popupFont().family(), boxes[0]->view()->font().family());
    window.show();
    QApplication::processEvents();
    const auto faces = [&boxes](const char* state) {
        SCOPED_TRACE(state);
        EXPECT_TRUE(boxes[0]->grab().toImage() == boxes[1]->grab().toImage());
    };
    faces("closed, with an icon");
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening == 0 ? "first opening" : "opened again");
        QImage popups[2];
        for (int i = 0; i < 2; ++i) {
            boxes[i]->showPopup();
            QApplication::processEvents();
            QAbstractItemView* view = boxes[i]->view();
            popups[i] = view->parentWidget()->grab().toImage();
            EXPECT_EQ(view->font(), boxes[0]->view()->font());
            EXPECT_EQ(view->parentWidget()->font(), boxes[0]->view()->parentWidget()->font());
            EXPECT_EQ(view->iconSize(), QSize(24, 24));
            EXPECT_EQ(boxes[i]->iconSize(), QSize(24, 24));
            EXPECT_EQ(view->parentWidget()->size(), boxes[0]->view()->parentWidget()->size());
            EXPECT_EQ(view->width(), 440);
            boxes[i]->hidePopup();
        }
        EXPECT_TRUE(popups[0] == popups[1]);
        for (QComboBoxRightIcon* box : boxes)
            box->setCurrentIndex(4);
    }
    faces("closed after opening");
    for (QComboBoxRightIcon* box : boxes)
        box->setEnabled(false);
    faces("disabled");
}
} // namespace
