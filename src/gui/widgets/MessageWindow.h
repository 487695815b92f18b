#pragma once

#include "gui/widgets/CustomDialog.h"

#include <QPixmap>

#include <cstdint>

class Button;
class CheckBox;
class Label;

// The button set of a message window (see MessageWindow::setType).
using MessageWindowType = uint8_t;

// The application's message box: a frameless skinned dialog on top of every window with a bold
// title, a message text, a warning icon, a close cross and one centred row of buttons chosen by its
// type. It handles none of its buttons: its creator binds them (the pointers are public). One second
// after it shows it comes to the front; set_fade_time fades it out and closes it (a modal run then
// answers 0) through the one process-wide fade timer. Texts are shown as plain text. Timers run on
// ToolkitTimers. GUI thread only.
class MessageWindow : public CustomDialog {
    Q_OBJECT
public:
    MessageWindow(QWidget* parent, MessageWindowType type, bool large);
    ~MessageWindow() override;

    // CreateLabels() then CreateButtons(), a variant's own when it has them.
    virtual void Init();
    virtual void CreateLabels();
    virtual void CreateButtons();
    virtual void setTitle(const QString& title);
    // The message, wrapped at spaces and after the separators of a path, its label grown down to
    // the button row when the lines need it.
    void setText(const QString& text);
    // Whether the text's lines fit the small box's text area.
    static bool fitsSmallBox(const QString& text);
    // Shows the buttons of the type in one row centred in the window; hides the others.
    virtual void setType(MessageWindowType type);
    // The information icon in place of the warning: the box tells of something that went well.
    void showInformationIcon();

    // Keeps the box above owner (the window manager's transient-for) and, as it shows, raises it and
    // gives it the keyboard. Null: above nothing in particular.
    void stayAbove(QWidget* owner);

    // Fades out after ms and closes; 0 or less cancels a pending fade. One fade runs in the process.
    void set_fade_time(int ms);
    QPoint buttonClosePos() const;
    QRect captionRect() const override;
    QSize sizeHint() const override;
    void setBackgroundImage(const QString& path);
    MessageWindowType type() const { return windowType; }
    bool isLarge() const { return large; }

    Label* titleLabel = nullptr;
    Label* textLabel = nullptr;
    Button* btnClose = nullptr;
    Button* btnOk = nullptr;
    Button* btnYes = nullptr;
    Button* btnNo = nullptr;
    Button* btnCancel = nullptr;
    Button* btnTryAgain = nullptr;
    Button* btnRetry = nullptr;
    Button* btnContinue = nullptr;

protected:
    // The captions of the seven slots, Ok, Yes, No, Cancel, Continue, Try Again, Retry.
    virtual QString caption(int slot) const;
    // The slots a type shows, left to right, and the row's gap and height.
    virtual std::vector<Button*> slotsOf(MessageWindowType type) const;
    virtual int rowGap() const { return 10; }
    virtual int rowY() const { return large ? 222 : 192; }
    void createLabelsAt(int x, int width, int textHeight);
    void useBackground(const QPixmap& face);
    void showRow(const std::vector<Button*>& row);

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Return and Enter press the first button of the row (Ok, Yes, ...); Escape ends the box with 0.
    void keyPressEvent(QKeyEvent* event) override;

    QPixmap background;
    MessageWindowType windowType;
    bool large;

private:
    void raiseNow();

    int raiseTimerId = 0;
    Button* rowFirst = nullptr;
};

// A message with neither icon nor title and only an Ok button.
class SimpleMessageWindow : public MessageWindow {
    Q_OBJECT
public:
    SimpleMessageWindow(QWidget* parent, MessageWindowType type);

    void CreateLabels() override;
    void setTitle(const QString& title) override;
    void setType(MessageWindowType type) override;
};

// A message whose buttons carry their own captions (Yes, Always, Never, No for type 6), with room
// for one check box.
class MessageCheckWindow : public MessageWindow {
    Q_OBJECT
public:
    MessageCheckWindow(QWidget* parent, MessageWindowType type);
    ~MessageCheckWindow() override;

    void Init() override;
    void CreateLabels() override;
    void setType(MessageWindowType type) override;

    void CreateCheckBoxes();
    bool getChecked() const;
    void setChecked(bool checked);

    CheckBox* checkBox = nullptr;

protected:
    QString caption(int slot) const override;
    std::vector<Button*> slotsOf(MessageWindowType type) const override;
    int rowGap() const override { return 20; }
    int rowY() const override { return 192; }
};
