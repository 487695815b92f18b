/*
 * Builds a page by hand, placing its children at absolute coordinates instead of through layouts.
 * The constructor first applies the shared size and background, then creates the waiting window,
 * the buttons, the captions and the labels with the page as their parent, so Qt deletes them with
 * it. The pressed and disabled looks are forced at once, but the hover look needs
 * hoverSecondButton() later, because that depends on where the page stands on the screen.
 */
#include "BasePage.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/ProgressBar.h"
#include "gui/widgets/TextStyle.h"
#include "gui/widgets/WaitingWindow.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>

void setUpGalleryPage(QWidget& page) {
    page.setFixedSize(880, 420);
    page.setAutoFillBackground(true);
    QPalette dark = page.palette();
    dark.setColor(QPalette::Window, QColor(0x1B, 0x1D, 0x20));
    page.setPalette(dark);
}

BasePage::BasePage(QWidget* parent) : QWidget(parent) {
    setUpGalleryPage(*this);

    waiting = new WaitingWindow(this);
    // Passing Qt::Widget clears the window flags. With the Window flag kept, the waiting window
    // would open as a window of its own in spite of its parent.
    waiting->setParent(this, Qt::Widget);
    waiting->move(10, 10);
    waiting->progressBar->value = 50;
    waiting->statusLabel->setText(QStringLiteral("Starting the broadcast..."));

    const char* names[] = {"Normal", "Hover", "Pressed", "Disabled"};
    for (int i = 0; i < 4; ++i) {
        auto* button = new Button(this);
        button->setImages(":/res/transp/button/button.png", ":/res/transp/button/button_h.png",
                          ":/res/transp/button/button_p.png", ":/res/transp/button/button_d.png");
        // Fills a grid of two columns and two rows: i = 3 gives column 1 and row 1, so x = 580 and
        // y = 80.
        button->setGeometry(440 + (i % 2) * 140, 30 + (i / 2) * 50, 120, 26);
        button->setTextStyled(QString::fromLatin1(names[i]), &TextStyle::style_button_white_11,
                              &TextStyle::style_button_white_disable_11);
        buttons[i] = button;
    }
    buttons[2]->setState(Button::StateDown);
    buttons[3]->setState(Button::StateDisabled);

    const std::pair<const TextStyle*, const char*> captions[] = {
        {&TextStyle::style_label_white_14, "style_label_white_14"},
        {&TextStyle::style_label_gray_sh, "style_label_gray_sh"},
        {&TextStyle::style_button_colored_11, "style_button_colored_11"},
        {&TextStyle::style_status_green, "style_status_green"},
        {&TextStyle::style_status_red, "style_status_red"},
        {&TextStyle::style_status_yellow, "style_status_yellow"},
        {&TextStyle::style_certify_blue, "style_certify_blue"},
    };
    int y = 150;
    for (const auto& [style, name] : captions) {
        auto* label = new Label(this);
        label->move(440, y);
        label->setImage(style->GenerateTextImage(QString::fromLatin1(name)));
        y += 24;
    }
    auto* plain = new Label(this);
    plain->setGeometry(20, 210, 380, 20);
    plain->setText(QStringLiteral("Label: the light grey text of every window"));
    auto* disabled = new Label(this);
    disabled->setGeometry(20, 235, 380, 20);
    disabled->setText(QStringLiteral("Label, disabled"));
    disabled->setEnabled(false);
}

// The event is sent straight to the button, so it has been handled when this returns. Call it once
// the page is in place: mapToGlobal() uses the page's current position.
void BasePage::hoverSecondButton() {
    Button* hover = buttons[1];
    const QPoint inside(hover->width() / 2, hover->height() / 2);
    QCursor::setPos(hover->mapToGlobal(inside));
    const QPointF local(inside);
    QEnterEvent enter(local, local, hover->mapToGlobal(local));
    QApplication::sendEvent(hover, &enter);
}
