#include "gui/widgets/ScrollBar.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kScrollBarDir = ":/res/transp/scroll/v_small/";

void skinDropList(ScrollBar& bar) {
    bar.setTopLeftImage(kScrollBarDir + "scup.png", kScrollBarDir + "scup_h.png",
                        kScrollBarDir + "scup_p.png", kScrollBarDir + "scup_d.png");
    bar.setBottomRightImage(kScrollBarDir + "scdwn.png", kScrollBarDir + "scdwn_h.png",
                            kScrollBarDir + "scdwn_p.png", kScrollBarDir + "scdwn_d.png");
    bar.setCarriageImage(kScrollBarDir + "scrub.png", kScrollBarDir + "scrub_h.png",
                         kScrollBarDir + "scrub_p.png", kScrollBarDir + "scrub_d.png");
    bar.setBackgroundImage(kScrollBarDir + "scroll_bk.png");
}

// Plain images of given sizes written to a private folder.
struct Images {
    QTemporaryDir dir;
    QString make(int w, int h) {
        const QString path = dir.filePath(QStringLiteral("%1x%2.png").arg(w).arg(h));
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        image.save(path);
        return path;
    }
};

void mouse(ScrollBar& bar, QEvent::Type type, int y, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF local(10, y);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, bar.mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
    QApplication::sendEvent(&bar, &event);
}

TEST(ScrollBar, DropListSheetAndSize) {
    QWidget owner;
    ScrollBar bar(Qt::Vertical, &owner);
    bar.resize(0, 0);
    skinDropList(bar);
    EXPECT_EQ(bar.size(), QSize(21, 97));
    EXPECT_EQ(bar.sizeHint(), QSize(21, 97));
    const std::string expected =
        "QScrollBar:vertical {background: transparent;background-image: "
        "url(:/res/transp/scroll/v_small/scroll_bk.png);background-repeat: no-repeat;border: none;"
        "margin: 20px 0px 20px 0px;}"
        "QScrollBar::handle:vertical {background: transparent;background-image: "
        "url(:/res/transp/scroll/v_small/scrub.png);min-height: 26px;}"
        "QScrollBar::sub-line:vertical {background: transparent;background-image: "
        "url(:/res/transp/scroll/v_small/scup.png);background-repeat: no-repeat;border: none;height: 20px;"
        "subcontrol-origin: margin;subcontrol-position: top;}"
        "QScrollBar::add-line:vertical {background: transparent;background-image: "
        "url(:/res/transp/scroll/v_small/scdwn.png);background-repeat: no-repeat;border: none;height: 20px;"
        "subcontrol-origin: margin;subcontrol-position: bottom;}";
    EXPECT_EQ(bar.styleSheet().toStdString(), expected);
}

TEST(ScrollBar, LengthsFromTheImages) {
    Images images;
    struct Case {
        const char* name;
        Qt::Orientation orientation;
        std::vector<QSize> handles;
        int carriage;
    } cases[] = {
        {"vertical: a third of the last handle", Qt::Vertical, {{21, 80}, {21, 60}}, 20},
        {"horizontal: the widest handle", Qt::Horizontal, {{30, 21}, {20, 21}}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollBar bar(c.orientation, nullptr);
        for (QSize s : c.handles) {
            const QString p = images.make(s.width(), s.height());
            bar.setCarriageImage(p, p, p, p);
        }
        EXPECT_EQ(bar.carriageLength(), c.carriage);
    }

    // A handle longer than the groove sets the length; no groove, no arrows: "background: none;".
    ScrollBar bar(Qt::Vertical, nullptr);
    const QString handle = images.make(21, 360);
    bar.setCarriageImage(handle, handle, handle, handle);
    EXPECT_EQ(bar.height(), 120);
    EXPECT_TRUE(bar.styleSheet().startsWith("QScrollBar:vertical {background: none;border: none;margin: 0px 0px 0px 0px;}"));
    EXPECT_TRUE(bar.styleSheet().contains("QScrollBar::sub-line:vertical {background: none;border: none;height: 0px;"));
    bar.setBackgroundImage(images.make(21, 97));
    EXPECT_EQ(bar.height(), 120);
}

TEST(ScrollBar, ArrowsFollowTheMouseAndAPressLatches) {
    QWidget owner;
    ScrollBar bar(Qt::Vertical, &owner);
    bar.resize(0, 0);
    skinDropList(bar);
    bar.setRange(0, 100);
    owner.show();
    using F = ScrollBar::Face;

    mouse(bar, QEvent::MouseMove, 5);
    EXPECT_EQ(bar.topLeftFace(), F::Hover);
    EXPECT_EQ(bar.bottomRightFace(), F::Normal);
    const int applied = bar.sheetsApplied();
    mouse(bar, QEvent::MouseMove, 6); // same part: nothing rebuilt or applied
    EXPECT_EQ(bar.sheetsApplied(), applied);
    EXPECT_TRUE(bar.styleSheet().contains("scup_h.png"));

    mouse(bar, QEvent::MouseButtonPress, 5);
    EXPECT_EQ(bar.topLeftFace(), F::Pressed);
    mouse(bar, QEvent::MouseMove, 90); // over the down arrow while held
    EXPECT_EQ(bar.topLeftFace(), F::Pressed);
    EXPECT_EQ(bar.bottomRightFace(), F::Normal);
    mouse(bar, QEvent::MouseButtonRelease, 90);
    EXPECT_EQ(bar.topLeftFace(), F::Normal);
    EXPECT_EQ(bar.bottomRightFace(), F::Hover);

    // A press on the down arrow shows it pressed.
    mouse(bar, QEvent::MouseButtonPress, 90);
    EXPECT_EQ(bar.bottomRightFace(), F::Pressed);
    mouse(bar, QEvent::MouseButtonRelease, 90);

    // Leaving resets every part, the held handle included.
    bar.setSliderDown(true);
    emit bar.sliderPressed();
    EXPECT_EQ(bar.carriageFace(), F::Pressed);
    EXPECT_TRUE(bar.styleSheet().contains("scrub_p.png"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    EXPECT_EQ(bar.carriageFace(), F::Normal);
    EXPECT_EQ(bar.bottomRightFace(), F::Normal);
    EXPECT_FALSE(bar.styleSheet().contains("scrub_p.png"));
}

// Counts the owner's paints.
struct PaintCounter : QWidget {
    int paints = 0;
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(ScrollBar, ValueChangeRepaintsAVisibleBarsOwnerOnly) {
    PaintCounter owner;
    ScrollBar bar(Qt::Vertical, &owner);
    skinDropList(bar);
    bar.setRange(0, 100);
    owner.show();
    QApplication::processEvents();
    owner.paints = 0;
    bar.setValue(10);
    EXPECT_EQ(owner.paints, 1);
    bar.hide();
    bar.setValue(20);
    EXPECT_EQ(owner.paints, 1);
}

} // namespace
