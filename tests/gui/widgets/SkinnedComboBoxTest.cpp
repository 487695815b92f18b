#include "gui/widgets/SkinnedComboBox.h"

#include "gui/widgets/StyledComboBox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Both boxes over the same dark parent, so translucent face pixels show what they blend with.
struct SheetAndSkinned {
    QWidget window;
    QComboBox* sheeted = ComboBoxCreateWithStyle(&window, false);
    QComboBox* skinned = new SkinnedComboBox(&window);

    SheetAndSkinned() {
        window.resize(150, 40);
        QPalette dark = window.palette();
        dark.setColor(QPalette::Window, QColor(0x2a, 0x2d, 0x31));
        window.setPalette(dark);
        window.setAutoFillBackground(true);
        for (QComboBox* box : {sheeted, skinned}) {
            box->setGeometry(12, 10, 125, 20);
            box->addItems({"English", "Software (CPU) rendering, the slow way", "Ag y", "", " leading space",
                           QString::fromUtf8("Français – Русский")});
            for (int i = 0; i < 12; ++i)
                box->addItem(QStringLiteral("item %1").arg(i));
        }
        window.show();
    }

    // The window as painted with only `box` showing.
    QImage paintedWith(QComboBox* box) {
        sheeted->setVisible(box == sheeted);
        skinned->setVisible(box == skinned);
        QImage picture(window.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(0);
        window.render(&picture);
        return picture;
    }
};

TEST(SkinnedComboBox, PaintsAsTheSheetPaintsTheSameBox) {
    SheetAndSkinned rig;
    const QImage empty = rig.paintedWith(rig.sheeted);
    struct State {
        const char* name;
        bool enabled;
        bool underMouse;
    };
    const State states[] = {{"normal", true, false}, {"disabled", false, false}, {"hover", true, true}};
    for (int item = 0; item < 6; ++item) {
        for (const State& state : states) {
            for (QComboBox* box : {rig.sheeted, rig.skinned}) {
                box->setCurrentIndex(item);
                box->setEnabled(state.enabled);
                box->setAttribute(Qt::WA_UnderMouse, state.underMouse);
            }
            const QImage theirs = rig.paintedWith(rig.sheeted);
            EXPECT_EQ(rig.paintedWith(rig.skinned), theirs) << rig.sheeted->currentText().toStdString() << ", "
                                                             << state.name;
        }
        // Again after a size change, which draws the faces anew.
        for (QComboBox* box : {rig.sheeted, rig.skinned})
            box->resize(box->width() - 10 * (item % 2 ? -1 : 1), 20);
    }
    EXPECT_NE(empty, rig.paintedWith(rig.sheeted)) << "the table compares painted boxes";

    // Open: the pressed face, and the popup's list with its scroll bar as under the sheet.
    struct Open {
        QImage face;
        QImage popup;
        QSize popupSize;
    };
    std::vector<Open> open;
    for (QComboBox* box : {rig.sheeted, rig.skinned}) {
        box->setEnabled(true);
        box->setAttribute(Qt::WA_UnderMouse, false);
        box->setCurrentIndex(0);
        rig.paintedWith(box);
        box->showPopup();
        QWidget* popup = box->view()->window();
        ASSERT_TRUE(popup->isVisible());
        box->view()->setCurrentIndex(box->model()->index(3, 0));
        open.push_back({rig.paintedWith(box), popup->grab().toImage(), popup->size()});
        box->hidePopup();
    }
    EXPECT_EQ(open[1].face, open[0].face);
    EXPECT_EQ(open[1].popupSize, open[0].popupSize);
    EXPECT_EQ(open[1].popup, open[0].popup);
}

} // namespace
