/*
 * Checks how a Button picks, paints and resizes its four face images, shortens its text and bakes
 * captions into the faces. Most tests give the faces solid greys, so one pixel of a grab tells
 * which face was painted; others compare whole images with faceImage(). Hover is driven by enter
 * and leave events sent straight to the widget. The tests create widgets, so a QApplication must
 * exist before they run, and the tests that load skins by path need the Qt resources linked in.
 */
#include "gui/widgets/Button.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/TextStyle.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QPainter>
#include <QPixmap>

#include <functional>

#include <gtest/gtest.h>

namespace {

using Face = Button::Face;

QImage plain(QRgb colour, QSize size = QSize(67, 20)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A button whose four faces are told apart by colour.
void giveFaces(Button& button, QSize size = QSize(67, 20)) {
    // The pixel checks below rely on this order: 0x10 is the normal face, 0x20 the hover face and
    // 0x40 the disabled one.
    button.setImages(plain(0xFF101010, size), plain(0xFF202020, size), plain(0xFF303030, size),
                     plain(0xFF404040, size));
}

TEST(Button, FaceChoice) {
    struct Case {
        const char* name;
        bool enabled, down, checked, hovered;
        Face face;
    };
    // The rows fix the precedence: disabled wins over everything else, then down or checked gives
    // Pressed, and hover counts only when neither is set. The "down" row is hovered as well and
    // still expects Pressed.
    const Case cases[] = {
        {"idle", true, false, false, false, Face::Normal},
        {"hover", true, false, false, true, Face::Hover},
        {"down", true, true, false, true, Face::Pressed},
        {"checked", true, false, true, false, Face::Pressed},
        {"disabled beats hover", false, false, false, true, Face::Disabled},
        {"disabled beats down", false, true, true, true, Face::Disabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Button::chooseFace(c.enabled, c.down, c.checked, c.hovered), c.face);
    }
}

void sendEnter(QWidget& widget, QPoint at) {
    const QPointF local(at);
    // The local position doubles as the scene position, which holds because the button passed in
    // is a top-level window. sendEvent delivers before it returns, so the event can live on the
    // stack.
    QEnterEvent enter(local, local, widget.mapToGlobal(local));
    QApplication::sendEvent(&widget, &enter);
}

void sendLeave(QWidget& widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
}

TEST(Button, PaintShowsHoverOnlyAfterAnEnterEvent) {
    Button button;
    giveFaces(button);
    button.move(100, 100);
    button.show();
    // The cursor now lies over the button, but the test has sent no enter event. The grab must
    // still give the normal face, which shows that painting does not ask for the cursor position.
    QCursor::setPos(button.mapToGlobal(QPoint(5, 5)));
    button.grab();
    EXPECT_EQ(button.currentFace(), Face::Normal);
    sendEnter(button, QPoint(5, 5));
    EXPECT_EQ(button.grab().toImage().pixel(30, 10), 0xFF202020u);
    EXPECT_EQ(button.currentFace(), Face::Hover);
}

// The hover is what the enter and leave events said (the offscreen platform sends them for a
// QCursor::setPos too, so the cursor stays away from the button here).
TEST(Button, HoverFollowsEnterAndLeaveEvents) {
    QCursor::setPos(QPoint(400, 400));
    Button button;
    giveFaces(button);
    button.move(100, 100);
    button.show();
    struct Step {
        const char* name;
        std::function<void()> act;
        QRgb pixel;
    };
    // The steps build on one another and must stay in this order. Enabling again sends no new
    // enter event, yet expects the hover grey, so the button has to remember the hover while it is
    // disabled.
    const Step steps[] = {
        {"entered", [&] { sendEnter(button, QPoint(5, 5)); }, 0xFF202020u},
        {"disabled while inside", [&] { button.setEnabled(false); }, 0xFF404040u},
        {"enabled again while inside", [&] { button.setEnabled(true); }, 0xFF202020u},
        {"left", [&] { sendLeave(button); }, 0xFF101010u},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(button.grab().toImage().pixel(30, 10), step.pixel);
    }
}

// Over a parent of one colour, what a face looks like when drawn as the ARGB32 image it is.
QImage drawnOver(QRgb background, const QImage& face) {
    // Painting with the default source-over mode keeps the background under transparent pixels,
    // replaces it under opaque ones and mixes the two in between.
    QImage expected(face.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(background);
    QPainter painter(&expected);
    painter.drawImage(0, 0, face);
    return expected;
}

// The paint blends a premultiplied copy of the face; the pixels must be those of the face itself,
// translucent edges included, and a face changed after a paint (a caption baked in) shows at once.
TEST(Button, PaintShowsTheFaceAsDrawnAndFollowsChangesToIt) {
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette dark = parent.palette();
    // The same colour is used for `under` below. The parent has to fill itself with it, or the
    // translucent edges would blend with something else than the expected image does.
    dark.setColor(QPalette::Window, QColor(40, 40, 44));
    parent.setPalette(dark);
    parent.resize(120, 40);
    Button button(&parent);
    button.setImages(":/res/transp/button/button.png", ":/res/transp/button/button_h.png",
                     ":/res/transp/button/button_p.png", ":/res/transp/button/button_d.png");
    button.setGeometry(10, 10, 90, 22);
    parent.show();
    const QRgb under = qRgb(40, 40, 44);
    const auto shown = [&] {
        // Grabbing the parent rather than the button brings the background in beneath the face.
        // Both sides are converted to RGB32 because QImage comparison also takes the format into
        // account.
        return parent.grab(button.geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto expected = [&](Face face) {
        return drawnOver(under, button.faceImage(face)).convertToFormat(QImage::Format_RGB32);
    };
    ASSERT_EQ(button.faceImage(Face::Normal).format(), QImage::Format_ARGB32);
    const QImage plainFace = shown();
    EXPECT_EQ(plainFace, expected(Face::Normal));
    button.setTextStyled(QStringLiteral("Load"), &TextStyle::style_button_white_9,
                         &TextStyle::style_button_white_disable_9);
    const QImage captioned = shown();
    EXPECT_EQ(captioned, expected(Face::Normal));
    // Without this check the previous one would also pass if the caption had not been drawn at
    // all, since the paint and the face would then agree on the bare skin.
    EXPECT_NE(captioned, plainFace);
    button.setEnabled(false);
    EXPECT_EQ(shown(), expected(Face::Disabled));
}

TEST(Button, SetStateMovesBetweenUpDownAndDisabled) {
    EmbeddedButton button;
    giveFaces(button);
    button.setState(Button::StateDown);
    EXPECT_TRUE(button.isDown());
    EXPECT_TRUE(button.isChecked());
    // Disabling leaves the down flag from the step before as it was; the disabled face is shown
    // all the same, as it has precedence over the pressed one.
    button.setState(Button::StateDisabled);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(button.isDown());
    EXPECT_EQ(button.grab().toImage().pixel(30, 10), 0xFF404040u);
    // A value of 7 changes nothing here: the button stays disabled and checked as the previous
    // calls left it.
    button.setState(7);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(button.isChecked());
    // Going up has to undo both earlier states, so it enables the button and clears down and
    // checked together.
    button.setState(Button::StateUp);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_FALSE(button.isDown());
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(button.grab().toImage().pixel(30, 10), 0xFF101010u);
}

TEST(Button, LongTextIsShortenedToItsRoom) {
    Button button;
    giveFaces(button, QSize(200, 20));
    const QString text = QStringLiteral("Microphone (USB audio device, analogue stereo)");
    button.setText(text);
    const QString cut = button.displayedText();
    ASSERT_TRUE(cut.endsWith(QStringLiteral("...")));
    // Has to be the font the button measures with, or the expected lengths below would drift from
    // the real ones.
    const int textWidth = QFontMetrics(QFont(QStringLiteral("Arial"), 10)).horizontalAdvance(text);
    // The cut is proportional, not measured letter by letter: characters kept = length * room /
    // text width, rounded down, plus three dots. The room is the 200 px width less 10. If the 46
    // characters measured 300 px, 46 * 190 / 300 = 29.1 would keep 29.
    EXPECT_EQ(cut.size() - 3, int(text.size() * (190.0 / textWidth)));

    button.setRightIcon(QIcon(QPixmap::fromImage(plain(0xFFFFFFFF, QSize(12, 12)))));
    const QString cutMore = button.displayedText();
    // With the icon set the room drops from 190 to 124, so the icon costs 66 px. At a text width
    // of 300 px that would keep 19 characters instead of 29.
    EXPECT_EQ(cutMore.size() - 3, int(text.size() * (124.0 / textWidth)));

    // Text that fits comes back unchanged, without dots, even with the icon in place.
    button.setText(QStringLiteral("Ok"));
    EXPECT_EQ(button.displayedText(), QStringLiteral("Ok"));
    // No room at all keeps nothing but the dots.
    button.setGeometry(0, 0, 40, 20);
    button.setText(text);
    // By the same sums the room is 40 - 10 - 66 = -36, so a negative room must yield zero
    // characters and not a negative count.
    EXPECT_EQ(button.displayedText(), QStringLiteral("..."));
}

TEST(Button, GeometryNineSlicesEveryFaceAndKeepsTheSkinAtItsOwnSize) {
    QImage skin(100, 26, QImage::Format_ARGB32);
    // Green holds the column and blue the row, so no two pixels are alike and a shifted or
    // stretched copy is noticed. Pixel (94, 3), for example, is 0xFF005E03.
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 26; ++y)
            skin.setPixel(x, y, 0xFF000000 | uint(x) << 8 | uint(y));
    Button button;
    button.setImages(skin, skin, skin, skin);
    EXPECT_EQ(button.faceImage(Face::Disabled), skin);
    button.setGeometry(0, 0, 160, 26);
    EXPECT_EQ(button.size(), QSize(160, 26));
    const QImage wide = button.faceImage(Face::Hover);
    // The outer 6 columns must be copied unscaled: columns 0 to 5 stay in place and 94 to 99 move
    // to 154 to 159. Only the 88 columns between them stretch, to 148. The height stays at 26, so
    // whole columns can be compared.
    EXPECT_EQ(wide.copy(0, 0, 6, 26), skin.copy(0, 0, 6, 26));
    EXPECT_EQ(wide.copy(154, 0, 6, 26), skin.copy(94, 0, 6, 26));
}

TEST(Button, StyledCaptionWithoutDisabledStyleUsesTheFirstStyle) {
    Button same;
    giveFaces(same);
    // Replaces the four greys with a single one, so that a difference between two faces can come
    // only from the caption.
    same.setImages(plain(0xFF101010), plain(0xFF101010), plain(0xFF101010), plain(0xFF101010));
    same.setTextStyled(QStringLiteral("Ok"), &TextStyle::style_button_white_11, nullptr);
    EXPECT_NE(same.faceImage(Face::Normal), plain(0xFF101010));
    EXPECT_EQ(same.faceImage(Face::Disabled), same.faceImage(Face::Normal));

    Button other;
    other.setImages(plain(0xFF101010), plain(0xFF101010), plain(0xFF101010), plain(0xFF101010));
    other.setTextStyled(QStringLiteral("Ok"), &TextStyle::style_button_white_11,
                        &TextStyle::style_button_white_disable_11);
    // The second style goes to the disabled face alone; the pressed face shares the first style
    // with the normal one.
    EXPECT_NE(other.faceImage(Face::Disabled), other.faceImage(Face::Normal));
    EXPECT_EQ(other.faceImage(Face::Pressed), other.faceImage(Face::Normal));
}

TEST(Button, SkinsFromPathsTakeTheSkinSize) {
    Button button;
    button.setImages(":/res/transp/button/button.png", ":/res/transp/button/button_h.png",
                     ":/res/transp/button/button_p.png", ":/res/transp/button/button_d.png");
    EXPECT_EQ(button.size(), QSize(67, 20));
    EXPECT_EQ(button.sizeHint(), QSize(67, 20));
    button.setGeometry(5, 5, 120, 26);
    EXPECT_EQ(button.faceImage(Face::Pressed).size(), QSize(120, 26));
    // A caption baked in goes with the next geometry, which fits the skin again.
    const QImage fitted = button.faceImage(Face::Normal);
    button.setTextStyled(QStringLiteral("Ok"), &TextStyle::style_button_white_11, nullptr);
    EXPECT_NE(button.faceImage(Face::Normal), fitted);
    // The rectangle is the one already set, so the faces must be fitted anew even when the
    // geometry does not change.
    button.setGeometry(5, 5, 120, 26);
    EXPECT_EQ(button.faceImage(Face::Normal), fitted);
}

} // namespace

namespace {

TEST(Button, QtTextWithoutOffsetSitsInsideItsLaidOutBox) {
    Button button;
    const QImage clear = plain(0x00000000, QSize(120, 40));
    // With transparent faces and a translucent background, the opaque pixels in the grab can only
    // come from the text.
    button.setImages(clear, clear, clear, clear);
    button.setAttribute(Qt::WA_TranslucentBackground);
    button.setText(QStringLiteral("Mixer"));
    const QImage shot = button.grab().toImage();
    int top = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qAlpha(shot.pixel(x, y)) > 128) {
                // Rows are visited from the top down, so the first hit fixes `top` and the last
                // one leaves its row in `bottom`. The alpha limit of 128 skips the faint pixels of
                // smoothed edges.
                top = top < 0 ? y : top;
                bottom = y;
            }
    // Centred vertically: the line's box spans the middle of the button.
    const QFontMetrics metrics(QFont(QStringLiteral("Arial"), 10));
    // With a line height of 16, for example, the box starts at (40 - 16) / 2 = 12 and the text has
    // to lie within rows 12 to 28.
    const int boxTop = (40 - metrics.height()) / 2;
    // Still -1 if no text was drawn, in which case the comparisons below would have nothing to
    // measure.
    ASSERT_GE(top, 0);
    EXPECT_GE(top, boxTop);
    EXPECT_LE(bottom, boxTop + metrics.height());
}

} // namespace
