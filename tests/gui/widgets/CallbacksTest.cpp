/*
 * Checks that buttons and menus call the handlers registered with them, in the right order and on
 * the right object. Each handler of the Owner appends a word to `trace`, so a single string
 * comparison covers which handlers ran, how often and in what order. The widgets are given the
 * addresses of the owner's handlers, so each test declares the owner first and it outlives them.
 */
#include "gui/widgets/Button.h"
#include "gui/widgets/ButtonText.h"
#include "gui/widgets/EventHandler.h"
#include "gui/widgets/Menu.h"
#include "gui/widgets/MenuAction.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

// An owner in the shape the windows use: one handler member per control and event.
class Owner {
public:
    virtual ~Owner() = default;
    virtual void onShown() { trace += "shown "; }
    void onLowPressed() { trace += "pressed "; }
    void onLowReleased() { trace += "released "; }
    void onClicked() { trace += "clicked "; }
    void onOther() { trace += "other "; }

    EventHandler<Owner> lowPressed{this, &Owner::onLowPressed};
    EventHandler<Owner> lowReleased{this, &Owner::onLowReleased};
    EventHandler<Owner> clicked{this, &Owner::onClicked};
    EventHandler<Owner> other{this, &Owner::onOther};
    // Points to a virtual method; a call through such a pointer is still dispatched virtually, so
    // a DerivedOwner runs its own override.
    EventHandler<Owner> shown{this, &Owner::onShown};
    std::string trace;
};

class DerivedOwner : public Owner {
public:
    void onShown() override { trace += "derived "; }
};

QImage face() {
    QImage image(67, 20, QImage::Format_ARGB32);
    image.fill(0xFF404040);
    return image;
}

TEST(Callbacks, ButtonClickFiresPressedReleasedThenClicked) {
    Owner owner;
    Button button;
    button.setImages(face(), face(), face(), face());
    button.setLowPressedEvent(&owner.lowPressed)->setLowReleasedEvent(&owner.lowReleased);
    // The second call replaces the first instead of adding to it: "other" must be missing from the
    // trace.
    button.setPressedEvent(&owner.other)->setPressedEvent(&owner.clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(owner.trace, "pressed released clicked ");
}

TEST(Callbacks, NullHandlersDoNothing) {
    Owner owner;
    Button button;
    button.setImages(face(), face(), face(), face());
    // Passing null takes the handler off again, and the click must then run without one. The
    // controls below have had no handler set at all.
    button.setPressedEvent(&owner.clicked)->setPressedEvent(nullptr);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    ButtonText plain(QStringLiteral("Ok"));
    plain.click();
    Menu menu;
    emit menu.aboutToShow();
    MenuAction action(QStringLiteral("About"), nullptr);
    action.trigger();
    EXPECT_EQ(owner.trace, "");
}

TEST(Callbacks, MenusAndPlainButtonsReachTheMostDerivedHandler) {
    DerivedOwner owner;
    Menu menu;
    menu.setActMenuItem(&owner.shown);
    emit menu.aboutToShow();
    MenuAction action(QStringLiteral("About"), nullptr);
    action.setActMenuItem(&owner.clicked);
    action.trigger();
    ButtonText plain(QStringLiteral("Ok"));
    // click() involves no mouse events, yet it must reach the handler set as the pressed event.
    plain.setPressedEvent(&owner.other)->click();
    EXPECT_EQ(owner.trace, "derived clicked other ");
}

} // namespace
