/*
 * Drives a real MainWindow and checks its layout, painting, dragging, page switching, link
 * callbacks and tray menu. The two web views are replaced by RecordingView, which notes the
 * scripts it is asked to run and lets a test play a finished load or a clicked link. Page tests
 * depend on order: the window keeps its current page while hidden and applies it again when shown.
 * Painting is judged by grabbing widgets into images and reading pixels, and dragging by sending
 * mouse events straight to the window.
 */
#include "gui/main/MainWindow.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/EmbeddedButton.h"
#include "gui/widgets/ListView.h"
#include "gui/widgets/Menu.h"
#include "gui/widgets/MenuAction.h"
#include "gui/widgets/SkinShadow.h"
#include "gui/widgets/StyledComboBox.h"

#include "support/mainview/RecordingView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// The cast is unchecked, so it holds only while the window's views are created as RecordingView;
// any other view type would make the access undefined.
RecordingView& recording(MainWindowView* view) {
    return *static_cast<RecordingView*>(view);
}

TEST(MainWindow, ControlsSitWhereTheLayoutPutsThem) {
    MainWindow window;
    EXPECT_EQ(window.size(), QSize(396, 519));
    struct Row {
        const char* name;
        QRect geometry;
    };
    // The names are the widgets' object names, by which findChild looks them up, so renaming a
    // widget breaks its row even if its place is right. Each rectangle is x, y, width, height,
    // relative to the widget's parent.
    const Row rows[] = {
        {"GO LIVE", {103, 145, 191, 191}},    {"camera", {40, 362, 106, 70}},
        {"desktop", {197, 397, 25, 26}},      {"game", {222, 397, 26, 26}},
        {"Preferences", {255, 397, 107, 26}}, {"Input Source", {255, 362, 107, 26}},
        {"close", {342, 35, 18, 19}},         {"minimise", {320, 35, 18, 19}},
        {"settings", {299, 35, 18, 19}},      {"SIGN OUT", {285, 73, 78, 26}},
        {"BROADCAST tab", {34, 110, 82, 25}}, {"CHAT tab", {116, 110, 82, 25}},
        {"PROMOTE tab", {198, 110, 82, 25}},  {"PLAYER tab", {280, 110, 82, 25}},
        {"channel list", {40, 73, 240, 26}},  {"quality", {35, 397, 213, 26}},
        {"main view", {28, 139, 340, 350}},   {"ad view", {28, 432, 340, 59}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* widget = window.findChild<QWidget*>(QString::fromLatin1(row.name));
        // ASSERT rather than EXPECT, because the next line dereferences the pointer.
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), row.geometry);
    }
    // The video source is widened to the full row, closed.
    EXPECT_EQ(window.comboVideoSource->pos(), QPoint(34, 362));
    EXPECT_EQ(window.comboVideoSource->width(), 329);
    // The inner button has to be widened along with the box, or part of the row would not be
    // covered by it.
    EXPECT_EQ(window.comboVideoSource->button()->width(), 329);
    EXPECT_TRUE(window.comboVideoSource->listView()->isHidden());
    // The quality popup, made at its first opening, takes the width set at build.
    window.comboQuality->showPopup();
    EXPECT_EQ(window.comboQuality->view()->width(), 440);
    window.comboQuality->hidePopup();
    EXPECT_EQ(window.comboChannel->maxVisibleItems(), 18);
    EXPECT_EQ(window.comboQuality->maxVisibleItems(), 12);

    // Page 1 holds the broadcast controls in order; the web pages share the main view.
    const std::vector<QWidget*> first{window.btnBroadcast, window.btnPreferences, window.btnInputSources,
                                      window.comboQuality, window.comboVideoSource};
    EXPECT_EQ(window.pageWidgets(1), first);
    // The three web pages list one and the same widget; what differs between them is the script
    // run in it.
    for (int page : {2, 3, 4})
        EXPECT_EQ(window.pageWidgets(page), std::vector<QWidget*>{window.mainView});
    EXPECT_TRUE(window.btnGame->isCheckable());
    EXPECT_EQ(window.btnCamera->toolTip(), QStringLiteral("Capture camera"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Marendowle Ostrivane"));
    EXPECT_TRUE(recording(window.mainView).delegatesLinks);
    EXPECT_TRUE(recording(window.adView).delegatesLinks);
}

// Beside the channel row and the tabs the face is one plain colour from the caption down, and the
// views show that colour until their pages draw.
TEST(MainWindow, TheChannelRowHasNoSeamAndTheViewsShowTheFaceBeforeTheirPages) {
    MainWindow window;
    const QImage face = window.grab().toImage();
    // One pixel left of the channel list, in the middle of its row, serves as the reference colour
    // for all the others.
    const QColor body = face.pixelColor(30, 87);
    // The columns run through the gaps of the row: 30 and 36 lie left of the channel list, which
    // starts at 40; 282 lies between its end at 279 and SIGN OUT at 285; 365 lies right of SIGN
    // OUT, which ends at 362. The rows stop at 109 because the tabs begin at 110.
    for (int x : {30, 36, 282, 365}) {
        for (int y = 64; y < 110; ++y) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            ASSERT_EQ(face.pixelColor(x, y), body);
        }
    }
    EXPECT_EQ(recording(window.adView).pageColour, body);
    EXPECT_EQ(recording(window.mainView).pageColour, body);
}

// A left press, a move of (30, 20) and the release, at a point of the window.
QPoint dragFrom(MainWindow& window, QPoint at) {
    // The starting position is kept so that the window can be put back at the end; each call then
    // begins at the same place and the caller's rows do not build on each other.
    const QPoint start = window.pos();
    const QPoint global = window.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    // A move event has no button of its own, so NoButton comes first and the held left button is
    // passed in the set of pressed buttons. The global position moves by the same (30, 20) as the
    // local one.
    QMouseEvent move(QEvent::MouseMove, at + QPoint(30, 20), global + QPoint(30, 20), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, at + QPoint(30, 20), global + QPoint(30, 20), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &release);
    // Read before the window is moved back, otherwise the travel would be zero each time.
    const QPoint travel = window.pos() - start;
    window.move(start);
    return travel;
}

// While live the BROADCAST tab and SIGN OUT are disabled: their captions turn the readable grey the
// channel face has then (#8c8c8c), neither a dark grey lost on the dark face (#444444) nor the black
// of a caption that looks enabled.
TEST(MainWindow, DisabledTabAndSignOutReadInTheChannelFacesGrey) {
    MainWindow window;
    window.show();
    // The cast gives both entries the type Button*, which the braced list needs to deduce a single
    // element type.
    for (Button* button : {static_cast<Button*>(window.btnTabBroadcast), window.btnSignout}) {
        SCOPED_TRACE(button->objectName().toStdString());
        button->show();
        button->setEnabled(false);
        const QImage face = button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The caption's ink: inside the face's border, the pixel that stands out most from the face's
        // own colour there (the commonest one).
        const QRect caption = face.rect().adjusted(4, 4, -4, -4);
        // A histogram of the colours inside the border. The background covers more pixels than any
        // single shade of the smoothed caption, so the largest count gives the background without
        // naming its colour here.
        std::map<QRgb, int> counts;
        for (int y = caption.top(); y <= caption.bottom(); ++y)
            for (int x = caption.left(); x <= caption.right(); ++x)
                ++counts[face.pixel(x, y)];
        const QColor ground =
            QColor::fromRgba(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                 return a.second < b.second;
                             })->first);
        QColor ink = ground;
        // The sum of the three channel differences. Between #8c8c8c and #444444 it is 3 * (140 -
        // 68) = 216.
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
        };
        for (int y = caption.top(); y <= caption.bottom(); ++y)
            for (int x = caption.left(); x <= caption.right(); ++x)
                if (distance(face.pixelColor(x, y), ground) > distance(ink, ground))
                    ink = face.pixelColor(x, y);
        // Smoothed strokes of an 11 px caption stay a little under their colour.
        EXPECT_GE(ink.lightness(), 0x68) << ink.name().toStdString();
        EXPECT_LE(ink.lightness(), 0x8c + 6) << ink.name().toStdString();
    }
}

// Open, the quality list stays on the window's face as the source list does: with every quality
// listed it would hang below the face, so it opens above its box, each row shown.
TEST(MainWindow, TheOpenQualityListStaysOnTheWindowsFace) {
    MainWindow window;
    // Set before the window is shown, since showing applies the current page again and the quality
    // box belongs to page 1.
    window.currentPage = MainWindow::PageBroadcast;
    window.showPage(MainWindow::PageBroadcast);
    window.move(100, 50);
    for (const char* quality :
         {"Mobile Quality (282Kbps)", "Normal Quality (796Kbps)", "Medium + Mobile (1610Kbps)",
          "High + Medium + Mobile (4238Kbps)", "HD + Medium + Mobile (6270Kbps)",
          "HD + High + Medium + Mobile (8898Kbps)", "Custom Quality (796Kbps)"})
        window.comboQuality->addItem(QString::fromLatin1(quality));
    window.show();
    // Pending layout and show events are handled before the popup opens, so that it is placed
    // against the window's final position.
    QApplication::processEvents();
    window.comboQuality->showPopup();
    QApplication::processEvents();
    // The view sits inside the popup's own top-level container, whose geometry is in screen
    // coordinates. That is why the window's points are mapped to global before they are compared.
    const QRect popup = window.comboQuality->view()->parentWidget()->geometry();
    // The window includes a margin for its shadow, so the face ends kMargin above the window's
    // lower edge.
    EXPECT_LE(popup.bottom(), window.mapToGlobal(QPoint(0, MainWindow::kHeight - SkinShadow::kMargin)).y());
    EXPECT_GE(popup.top(), window.mapToGlobal(QPoint(0, 0)).y());
    EXPECT_LT(popup.bottom(), window.comboQuality->mapToGlobal(QPoint(0, 0)).y()) << "above its box";
    // A scroll range of zero means that no row lies outside the view.
    EXPECT_EQ(window.comboQuality->view()->verticalScrollBar()->maximum(), 0) << "every row shown";
    window.comboQuality->hidePopup();
}

TEST(MainWindow, OnlyTheCaptionBandDragsAndItsButtonsStillClick) {
    MainWindow window;
    window.move(200, 200);
    window.show();
    const int w = window.width();
    struct Row {
        QPoint at;
        bool drags;
    };
    // Pairs of neighbouring points pin the edges of the band. With a width of 396, x = 25 and x =
    // 370 drag while 24 and 371 do not, and y = 59 drags while 60 does not.
    const Row rows[] = {{{24, 10}, false}, {{25, 10}, true},     {{w - 26, 10}, true},
                        {{w - 25, 10}, false}, {{100, 59}, true}, {{100, 60}, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.at.x() << "," << row.at.y());
        EXPECT_EQ(dragFrom(window, row.at), row.drags ? QPoint(30, 20) : QPoint(0, 0));
    }
    // The close button, at (342, 35) and 18 by 19 in size, lies within the band that drags. A
    // click on it must reach the button and leave the window where it is.
    QSignalSpy closed(window.btnClose, &QAbstractButton::clicked);
    QTest::mouseClick(window.btnClose, Qt::LeftButton, Qt::NoModifier, QPoint(9, 9));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(window.pos(), QPoint(200, 200));
}

TEST(MainWindow, PagesShowTheirWidgetsAndSwitchTheSharedView) {
    MainWindow window;
    RecordingView& view = recording(window.mainView);

    // Hidden: only the page and the script change.
    const auto visibility = [&] {
        std::vector<bool> hidden;
        for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            hidden.push_back(child->isHidden());
        return hidden;
    };
    const std::vector<bool> before = visibility();
    // The window has not been shown yet, so the switch must leave the children alone and still run
    // the script, which keeps the web view in step with the page.
    window.switchToPage(MainWindow::PagePromote);
    EXPECT_EQ(window.currentPage, MainWindow::PagePromote);
    EXPECT_EQ(visibility(), before);
    EXPECT_EQ(view.scripts, QStringList{QStringLiteral("switchToView(1)")});

    // Showing re-applies the page.
    window.show();
    EXPECT_TRUE(view.isVisible());
    EXPECT_FALSE(window.adView->isVisible());
    // One script from the switch above and one from the showing.
    EXPECT_EQ(view.scripts.size(), 2);

    struct Row {
        int page;
        const char* script; // null: none
        bool mainView;
        bool goLive;
    };
    // A web page n runs switchToView(n - 2), so page 4 gives 2; page 1 runs nothing. Page 1 comes
    // again at the end to test the way back from the shared view to the native controls.
    const Row rows[] = {
        {1, nullptr, false, true},
        {2, "switchToView(0)", true, false},
        {3, "switchToView(1)", true, false},
        {4, "switchToView(2)", true, false},
        {1, nullptr, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.page);
        // Cleared for each row, so the comparison sees just the script of this switch.
        view.scripts.clear();
        window.switchToPage(row.page);
        EXPECT_EQ(view.scripts, row.script ? QStringList{QString::fromLatin1(row.script)} : QStringList{});
        EXPECT_EQ(view.isVisible(), row.mainView);
        EXPECT_EQ(window.btnBroadcast->isVisible(), row.goLive);
        EXPECT_EQ(window.adView->isVisible(), row.page == 1);
    }

    // Another value shows nothing and runs nothing.
    window.switchToPage(2);
    view.scripts.clear();
    // The widgets of page 2 must still be hidden, although page 7 has none to put in their place.
    window.switchToPage(7);
    EXPECT_TRUE(view.scripts.isEmpty());
    EXPECT_FALSE(view.isVisible());
    EXPECT_FALSE(window.btnBroadcast->isVisible());

    // Every finished load re-runs the current page's call; hiding runs it too.
    window.switchToPage(4);
    view.scripts.clear();
    view.finishLoad(true);
    view.finishLoad(false);
    window.hide();
    // Three calls: the successful load, the failed load and the hiding.
    EXPECT_EQ(view.scripts, QStringList(3, QStringLiteral("switchToView(2)")));
    EXPECT_EQ(window.currentPage, MainWindow::PagePlayer);
}

TEST(MainWindow, LinksReachTheirCallbacksWithTheirText) {
    MainWindow window;
    // Separate counters for the two views, so that a link delivered to the wrong callback shows up
    // as 0 and 2 instead of 1 and 1.
    struct Count : HandledEvent {
        void occured() override { ++count; }
        int count = 0;
    } ad, main;
    window.adLinkEvent = &ad;
    window.mainLinkEvent = &main;
    recording(window.adView).clickLink(QUrl(QStringLiteral("https://ad.example/a")));
    recording(window.mainView).clickLink(QUrl(QStringLiteral("https://main.example/b?x=1")));
    EXPECT_EQ(window.adLink, QStringLiteral("https://ad.example/a"));
    EXPECT_EQ(window.mainLink, QStringLiteral("https://main.example/b?x=1"));
    EXPECT_EQ(ad.count, 1);
    EXPECT_EQ(main.count, 1);
}

TEST(MainWindow, TrayMenuFollowsTheEnablingTable) {
    MainWindow window;
    // Nothing happens before the tray exists.
    window.showTrayIcon();
    window.hideTrayIcon();
    window.enableTrayIconMenu(true, true);
    EXPECT_EQ(window.trayIcon, nullptr);

    window.createTrayIcon();
    Menu* menu = window.trayMenu;
    QSystemTrayIcon* icon = window.trayIcon;
    ASSERT_NE(menu, nullptr);
    // A second call must keep the existing menu and icon, or the pointers taken above would go
    // stale.
    window.createTrayIcon();
    EXPECT_EQ(window.trayMenu, menu);
    EXPECT_EQ(window.trayIcon, icon);
    EXPECT_EQ(menu->defaultAction(), window.actShowOstrivane);
    EXPECT_EQ(icon->contextMenu(), menu);
    EXPECT_TRUE(window.actAutoLogin->isCheckable());
    EXPECT_FALSE(window.actAutoLogin->isChecked());
    // Separators have no text to compare, so each becomes "-" and one string checks both the order
    // and the grouping.
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries.join(QLatin1Char('|')),
              QStringLiteral("Show Ostrivane|Show Control Bar|-|Go Live|Stop|-|Logoff|-|Open at Login|-|Exit"));

    // The order here is the column order of the expected tables below, and the two must change
    // together. The last two actions, actAbout and actPreferences, follow the same table although
    // neither stands in the tray menu's list of entries.
    MenuAction* const actions[] = {window.actShowOstrivane, window.actShowControlBar, window.actGoLive,
                                   window.actStop,          window.actLogoff,         window.actAutoLogin,
                                   window.actExit,          window.actAbout,          window.actPreferences};
    struct Row {
        const char* name;
        bool enable;
        bool live;
        bool expected[9];
    };
    // The rows run in order on one window, so each starts from the state the previous one left.
    // "off while live" therefore has to switch off what "live" switched on, for example the
    // third-last column and actStop.
    const Row rows[] = {
        {"off", false, false, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"idle", true, false, {1, 0, 1, 0, 1, 1, 1, 1, 1}},
        {"live", true, true, {1, 1, 0, 1, 0, 0, 0, 1, 1}},
        // Disabled while live: everything off, the live layout not applied...
        {"off while live", false, true, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // ...until it is enabled again.
        {"live again", true, true, {1, 1, 0, 1, 0, 0, 0, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        window.enableTrayIconMenu(row.enable, row.live);
        for (size_t i = 0; i < std::size(actions); ++i)
            EXPECT_EQ(actions[i]->isEnabled(), row.expected[i]) << actions[i]->text().toStdString() << " "
                                                               << actions[i]->objectName().toStdString();
    }
}

TEST(MainWindow, TrayClicksRestoreAHiddenOrMinimisedWindow) {
    MainWindow window;
    window.createTrayIcon();
    struct Row {
        QSystemTrayIcon::ActivationReason reason;
        bool restores;
    };
    const Row rows[] = {{QSystemTrayIcon::Trigger, true},
                        {QSystemTrayIcon::DoubleClick, true},
                        {QSystemTrayIcon::MiddleClick, false},
                        {QSystemTrayIcon::Context, false},
                        {QSystemTrayIcon::Unknown, false}};
    for (const Row& row : rows) {
        // The slot is called directly with each reason, so no real click in a system tray is
        // needed.
        SCOPED_TRACE(int(row.reason));
        window.hide();
        window.onTrayActivated(row.reason);
        EXPECT_EQ(window.isVisible(), row.restores);
        // The second half of the row: a reason that restores must clear the minimised state, and
        // any other must leave the window minimised.
        window.showMinimized();
        window.onTrayActivated(row.reason);
        EXPECT_EQ(window.isMinimized(), !row.restores);
    }
}

TEST(MainWindow, WindowStateEventFiresWhenTheMinimisedStateChanges) {
    MainWindow window;
    struct Count : HandledEvent {
        void occured() override { ++count; }
        int count = 0;
    } changes;
    window.windowStateEvent = &changes;
    window.show();
    window.showMinimized();
    // Showing the window did not count; the one change comes from minimising it.
    EXPECT_EQ(changes.count, 1);
    window.showNormal();
    EXPECT_EQ(changes.count, 2);
    window.showMaximized();
    // Maximising changes the window state but not whether the window is minimised, so the count
    // stays at 2.
    EXPECT_EQ(changes.count, 2);
}

TEST(MainWindow, PaintsTheBackgroundUnderTheExposedRectangle) {
    MainWindow window;
    EXPECT_EQ(window.sizeHint(), QSize(396, 519));
    const QImage shot = window.grab(QRect(0, 0, 396, 100)).toImage();
    // The logo at (37, 33) over the caption band; a missing skin would leave it transparent.
    EXPECT_GT(qAlpha(shot.pixel(40, 40)), 0);
}

} // namespace
