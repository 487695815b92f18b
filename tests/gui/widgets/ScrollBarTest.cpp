/*
 * Checks a skinned scroll bar by comparing it with a plain QScrollBar that carries an equivalent
 * style sheet, and by driving it with synthetic mouse events. The comparison test puts both bars
 * through the same skins, ranges and part states, then matches pixels, part rectangles and hit
 * tests. The other tests cover how image sizes set the bar's lengths, how the arrow and handle
 * faces follow the mouse, and when a value change repaints the owner. Events are sent directly to
 * the bar, so its state can be read on the next line.
 */
#include "gui/widgets/ScrollBar.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

const QString kScrollBarDir = ":/res/transp/scroll/v_small/";

// Each setter takes its pictures in the order normal, hover, pressed, disabled, the same order in
// which a Face value indexes ScrollBar::Images.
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
    // The folder and its pictures are deleted with this object, so it has to outlive the use of
    // the paths it hands out.
    QTemporaryDir dir;
    QString make(int w, int h) {
        // The size is the file name, so asking for the same size twice just rewrites an identical
        // picture.
        const QString path = dir.filePath(QStringLiteral("%1x%2.png").arg(w).arg(h));
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::gray);
        image.save(path);
        return path;
    }
};

// Takes y before x because most callers move along a vertical bar, where x = 10 will do.
void mouse(ScrollBar& bar, QEvent::Type type, int y, int x = 10, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF local(x, y);
    // A move reports no changed button but still lists the button as held, even for a plain hover.
    // The bar therefore has to tell a press from a hover by the press event it got earlier, not by
    // the held buttons.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, bar.mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
    QApplication::sendEvent(&bar, &event);
}

// The sheet that draws a plain QScrollBar as the skinned bar should look: the groove image between
// the arrows, unrepeated, the handle image tiled over a handle at least a third of that image long,
// each arrow image at its end (each picture centred across the bar).
QString equivalentSheet(const ScrollBar& bar, const ScrollBar::Images& up, const ScrollBar::Images& down,
                        const ScrollBar::Images& handle, const QString& groove) {
    const auto image = [](const QString& path) {
        return QStringLiteral(
                   "background: transparent;background-image: url(%1);background-repeat: no-repeat;")
            .arg(path);
    };
    const QString none = QStringLiteral("background: none;");
    const bool vertical = bar.orientation() == Qt::Vertical;
    const int g = bar.grooveLength();
    const int c = bar.carriageLength();
    const QString o = vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
    // The longest of the four faces counts, so changing from one face to another does not move the
    // layout. A path that gives no picture counts as 0.
    const auto length = [&](const ScrollBar::Images& paths) {
        int most = 0;
        for (const QString& path : paths) {
            const QImage picture(path);
            most = std::max(most, vertical ? picture.height() : picture.width());
        }
        return most;
    };
    const int upLength = length(up);
    const int downLength = length(down);
    // The margins keep the ends free for the arrows. Style sheets list top, right, bottom, left,
    // so the horizontal form names the down arrow first: arrows 12 and 14 px wide give "0px 14px
    // 0px 12px".
    const QString margin = vertical
                               ? QStringLiteral("margin: %1px 0px %2px 0px;").arg(upLength).arg(downLength)
                               : QStringLiteral("margin: 0px %1px 0px %2px;").arg(downLength).arg(upLength);
    // The placeholder stays open here because the string is filled twice below, once with each
    // arrow's length.
    const QString size = vertical ? QStringLiteral("height: %1px;") : QStringLiteral("width: %1px;");
    // The faces are read from the bar at this moment, so a sheet is valid only until the next
    // change of face.
    const QString handleFace = handle[size_t(bar.carriageFace())];
    // The handle's image has no "no-repeat", unlike the groove and the arrows, which is what tiles
    // it. "subcontrol-origin: margin" puts the arrows into the strips that the margin keeps free,
    // and a part without a picture gets "background: none".
    return QStringLiteral("QScrollBar:") + o + " {" + (g > 0 ? image(groove) : none) + "border: none;" +
           margin + "}QScrollBar::handle:" + o + " {" +
           (c > 0 ? QStringLiteral("background: transparent;background-image: url(%1);").arg(handleFace)
                  : none) +
           (vertical ? QStringLiteral("min-height: %1px;") : QStringLiteral("min-width: %1px;")).arg(c) +
           "}QScrollBar::sub-line:" + o + " {" +
           (upLength > 0 ? image(up[size_t(bar.topLeftFace())]) : none) + "border: none;" +
           size.arg(upLength) + "subcontrol-origin: margin;" +
           (vertical ? "subcontrol-position: top;" : "subcontrol-position: left;") +
           "}QScrollBar::add-line:" + o + " {" +
           (downLength > 0 ? image(down[size_t(bar.bottomRightFace())]) : none) + "border: none;" +
           size.arg(downLength) + "subcontrol-origin: margin;" +
           (vertical ? "subcontrol-position: bottom;" : "subcontrol-position: right;") + "}";
}

QImage rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and render() blends over what is there; without the
    // clear two equal drawings could compare as different.
    image.fill(0);
    widget.render(&image);
    return image;
}

// The bar's one shared style draws, places and hit-tests every part as that sheet does on a plain
// bar: the drop list's images and the mixer's, made pictures narrower than the bar and longer than
// its groove in both orientations, no images at all; a short and a long handle at both ends and
// between; each face of the arrows and the handle, and disabled.
TEST(ScrollBar, DrawsAndPlacesItsPartsAsTheEquivalentSheet) {
    const QString mixer = QStringLiteral(":/res/transp/AudioMixWnd/");
    // No horizontal skin ships: half-transparent pictures of their own colour per part.
    QTemporaryDir folder;
    // Blue rises from left to right and alpha from top to bottom, so a shifted, flipped or wrongly
    // tiled picture changes the pixels. Only the red and green of the given colour are used. Alpha
    // is 128 + y, which keeps pictures up to 128 rows within 255: the 110-row groove ends at 237.
    const auto made = [&folder](const char* name, QSize size, QColor colour) {
        const QString path = folder.filePath(QString::fromLatin1(name) + ".png");
        QImage image(size, QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgba(colour.red(), colour.green(), x * 255 / size.width(), 128 + y));
        image.save(path);
        return path;
    };
    // Only the hover picture differs for the arrows, and only the pressed one for the handle, so
    // the image shows whether the right face was chosen.
    const QString left = made("left", {12, 15}, Qt::red), leftHover = made("leftHover", {12, 15}, Qt::yellow);
    const QString right = made("right", {14, 15}, Qt::green),
                  rightHover = made("rightHover", {14, 15}, Qt::cyan);
    const QString knob = made("knob", {30, 13}, Qt::blue),
                  knobPressed = made("knobPressed", {30, 13}, Qt::magenta);
    struct Skin {
        const char* name;
        Qt::Orientation orientation;
        // Four paths each, in Face order; empty braces stand for a part without pictures.
        ScrollBar::Images up, down, handle;
        QString groove;
    } skins[] = {
        {"drop list",
         Qt::Vertical,
         {kScrollBarDir + "scup.png", kScrollBarDir + "scup_h.png", kScrollBarDir + "scup_p.png",
          kScrollBarDir + "scup_d.png"},
         {kScrollBarDir + "scdwn.png", kScrollBarDir + "scdwn_h.png", kScrollBarDir + "scdwn_p.png",
          kScrollBarDir + "scdwn_d.png"},
         {kScrollBarDir + "scrub.png", kScrollBarDir + "scrub_h.png", kScrollBarDir + "scrub_p.png",
          kScrollBarDir + "scrub_d.png"},
         kScrollBarDir + "scroll_bk.png"},
        {"mixer",
         Qt::Vertical,
         {mixer + "vscroll_up_n.png", mixer + "vscroll_up_h.png", mixer + "vscroll_up_p.png",
          mixer + "vscroll_up_d.png"},
         {mixer + "vscroll_dwn_n.png", mixer + "vscroll_dwn_h.png", mixer + "vscroll_dwn_p.png",
          mixer + "vscroll_dwn_d.png"},
         {mixer + "vslider_n.png", mixer + "vslider_h.png", mixer + "vslider_p.png", mixer + "vslider_n.png"},
         mixer + "vscroll_bg.png"},
        {"made",
         Qt::Horizontal,
         {left, leftHover, left, left},
         {right, rightHover, right, right},
         {knob, knob, knobPressed, knob},
         made("groove", {110, 14}, Qt::gray)},
        {"made groove",
         Qt::Horizontal,
         {left, leftHover, left, left},
         {right, rightHover, right, right},
         {},
         made("groove2", {110, 14}, Qt::gray)},
        {"made vertical",
         Qt::Vertical,
         {made("up", {15, 12}, Qt::red), made("upHover", {15, 12}, Qt::yellow), made("up", {15, 12}, Qt::red),
          made("up", {15, 12}, Qt::red)},
         {right, rightHover, right, right},
         {made("vknob", {13, 90}, Qt::blue), knob, knob, knob},
         made("vgroove", {14, 110}, Qt::gray)},
        {"no images", Qt::Vertical, {}, {}, {}, QString()},
        {"no images", Qt::Horizontal, {}, {}, {}, QString()},
    };
    // A page of 0 brings the handle down to its minimum length, tried at the start, middle and
    // end. Otherwise Qt sizes the handle as page / (range + page) of the groove: 10 / 110 gives a
    // short one and 60 / 160 a long one. The last entry has nothing to scroll.
    struct Range {
        int maximum, page, value;
    } ranges[] = {{8, 0, 0}, {8, 0, 4}, {8, 0, 8}, {100, 10, 30}, {100, 60, 100}, {0, 10, 0}};
    for (const Skin& skin : skins) {
        {
            const Qt::Orientation orientation = skin.orientation;
            QWidget owner;
            owner.resize(200, 200);
            auto* bar = new ScrollBar(orientation, &owner);
            // Starting from zero means that whatever size the bar has after setImages came from
            // the pictures.
            bar->resize(0, 0);
            bar->setImages(skin.up, skin.down, skin.handle, skin.groove);
            // A skin without pictures leaves the bar empty, and there would be no pixels to
            // compare, so it gets the drop list bar's dimensions, turned for a horizontal bar.
            if (bar->width() * bar->height() == 0)
                bar->resize(orientation == Qt::Vertical ? QSize(21, 97) : QSize(97, 21));
            auto* plain = new QScrollBar(orientation, &owner);
            // The bevel shades are made fully transparent on the plain bar, so anything the base
            // style draws with them adds nothing to the picture.
            QPalette colours = plain->palette();
            for (QPalette::ColorRole role :
                 {QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Shadow})
                colours.setColor(QPalette::All, role, QColor(255, 255, 255, 0));
            plain->setPalette(colours);
            // The two bars lie on top of each other; this does no harm because each is rendered by
            // itself and mouse events go straight to the skinned one.
            plain->setGeometry(bar->geometry());
            if (skin.groove == kScrollBarDir + "scroll_bk.png" && orientation == Qt::Vertical) {
                EXPECT_EQ(bar->size(), QSize(21, 97));
            }
            owner.show();
            // The steps build on each other and must stay in this order: "down hover" first
            // releases the press of the step before it, "handle pressed" first leaves the bar to
            // clear the hover, and "disabled" first releases the handle.
            const struct Faces {
                const char* name;
                std::function<void()> show;
            } faces[] = {
                {"normal", [] {}},
                {"up hover", [&] { mouse(*bar, QEvent::MouseMove, 3, 3); }},
                {"up pressed", [&] { mouse(*bar, QEvent::MouseButtonPress, 3, 3); }},
                {"down hover",
                 [&] {
                     mouse(*bar, QEvent::MouseButtonRelease, 3, 3);
                     mouse(*bar, QEvent::MouseMove, orientation == Qt::Vertical ? bar->height() - 3 : 3,
                           orientation == Qt::Vertical ? 10 : bar->width() - 3);
                 }},
                {"handle pressed",
                 [&] {
                     QEvent leave(QEvent::Leave);
                     QApplication::sendEvent(bar, &leave);
                     // The handle's face follows this signal, so emitting it shows the pressed
                     // handle without a drag that would change the value.
                     emit bar->sliderPressed();
                 }},
                {"disabled",
                 [&] {
                     emit bar->sliderReleased();
                     owner.setEnabled(false);
                 }},
            };
            for (const Range& range : ranges) {
                // Undoes the "disabled" step that ended the previous range.
                owner.setEnabled(true);
                for (QScrollBar* each : {static_cast<QScrollBar*>(bar), plain}) {
                    // The range goes first because setValue() clamps to the current one: after a
                    // range of 0..8, setting 30 before the new maximum of 100 would leave 8.
                    each->setRange(0, range.maximum);
                    each->setPageStep(range.page);
                    each->setValue(range.value);
                }
                for (const Faces& face : faces) {
                    SCOPED_TRACE(testing::Message()
                                 << skin.name << (orientation == Qt::Vertical ? " vertical" : " horizontal")
                                 << " range 0.." << range.maximum << " page " << range.page << " at "
                                 << range.value << ", " << face.name);
                    face.show(); // a press on an arrow also steps the value
                    // The plain bar gets no mouse events, so a step made by the arrow press has to
                    // be copied for the handles to line up.
                    plain->setValue(bar->value());
                    // Rebuilt for each face, since the sheet names the pictures of the faces
                    // showing now.
                    plain->setStyleSheet(equivalentSheet(*bar, skin.up, skin.down, skin.handle, skin.groove));
                    EXPECT_TRUE(rendered(*bar) == rendered(*plain));
                    // Filled by hand because QScrollBar's initStyleOption() is protected. Both
                    // styles get the same option, so any difference in the rectangles or hit tests
                    // comes from the styles themselves.
                    QStyleOptionSlider option;
                    option.initFrom(bar);
                    option.orientation = orientation;
                    // initFrom() sets only the general widget state, so the horizontal flag has to
                    // be added here.
                    if (orientation == Qt::Horizontal)
                        option.state |= QStyle::State_Horizontal;
                    option.minimum = 0;
                    option.maximum = range.maximum;
                    option.pageStep = range.page;
                    option.sliderPosition = option.sliderValue = bar->value();
                    for (QStyle::SubControl part : {QStyle::SC_ScrollBarGroove, QStyle::SC_ScrollBarSlider,
                                                    QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarAddPage,
                                                    QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine})
                        EXPECT_EQ(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar),
                                  plain->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, plain))
                            << int(part);
                    // Each distance is tried down and across whatever the orientation is. On a 21
                    // px wide vertical bar (95, 5) lies outside, and there too both styles have to
                    // agree.
                    for (int along : {1, 10, 30, 50, 80, 95})
                        for (QPoint at : {QPoint(5, along), QPoint(along, 5)})
                            EXPECT_EQ(
                                bar->style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, at, bar),
                                plain->style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, at,
                                                                      plain));
                }
            }
        }
    }
}

// The two orientations follow different rules. Vertically the last handle set decides, at a third
// of its height: 80 then 60 gives 60 / 3 = 20. Horizontally the widest handle so far counts in
// full: 30 then 20 stays 30.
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

    // A handle longer than the groove sets the length.
    ScrollBar bar(Qt::Vertical, nullptr);
    const QString handle = images.make(21, 360);
    bar.setCarriageImage(handle, handle, handle, handle);
    // 360 / 3 = 120 sets the height before there is a groove, and the 97 px groove set next must
    // not shrink it.
    EXPECT_EQ(bar.height(), 120);
    bar.setBackgroundImage(images.make(21, 97));
    EXPECT_EQ(bar.height(), 120);
}

TEST(ScrollBar, ArrowsFollowTheMouseAndAPressLatches) {
    QWidget owner;
    ScrollBar bar(Qt::Vertical, &owner);
    // From zero size the skin makes the bar 97 px high, so y = 5 falls on the up arrow and y = 90
    // on the down arrow.
    bar.resize(0, 0);
    skinDropList(bar);
    bar.setRange(0, 100);
    owner.show();
    using F = ScrollBar::Face;

    mouse(bar, QEvent::MouseMove, 5);
    EXPECT_EQ(bar.topLeftFace(), F::Hover);
    EXPECT_EQ(bar.bottomRightFace(), F::Normal);
    // A second move inside the same arrow must keep the hover, not only the move that enters it.
    mouse(bar, QEvent::MouseMove, 6);
    EXPECT_EQ(bar.topLeftFace(), F::Hover);

    mouse(bar, QEvent::MouseButtonPress, 5);
    EXPECT_EQ(bar.topLeftFace(), F::Pressed);
    mouse(bar, QEvent::MouseMove, 90); // over the down arrow while held
    // The pressed arrow holds its face until the release, and meanwhile the arrow under the
    // pointer shows no hover.
    EXPECT_EQ(bar.topLeftFace(), F::Pressed);
    EXPECT_EQ(bar.bottomRightFace(), F::Normal);
    mouse(bar, QEvent::MouseButtonRelease, 90);
    // The release looks at where the pointer is now: the up arrow goes back to normal and the down
    // arrow, at y = 90, lights up.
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
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    // The slider is still down at this point, so the reset comes from the leave event and not from
    // a release.
    EXPECT_EQ(bar.carriageFace(), F::Normal);
    EXPECT_EQ(bar.bottomRightFace(), F::Normal);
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
    // Lets the paints caused by showing the owner run first, so that the count below starts from a
    // settled window.
    QApplication::processEvents();
    owner.paints = 0;
    bar.setValue(10);
    // No events are processed after setValue(), so the owner has to be repainted within the call;
    // a merely scheduled update would leave the count at 0.
    EXPECT_EQ(owner.paints, 1);
    bar.hide();
    bar.setValue(20);
    EXPECT_EQ(owner.paints, 1);
}

} // namespace
