#pragma once

#include "gui/widgets/CustomDialog.h"

#include <QPixmap>

#include <cstdint>

class Button;
class CheckBox;
class Label;

// The hint window of the suggestion commanders: a small frameless skinned window on top of every
// other that never blocks the rest of the program, with a warning icon, a bold title, a text of up
// to four lines, a check box that turns the hints off, an Ok button and a close cross. It knows
// nothing of what its buttons mean: its creator fills the labels, binds the buttons (the pointers
// are public), reads the box when Ok is pressed and deletes the window, after the button's event
// when a button asked for it (deleteLater). set_fade_time fades it out and then clicks the close
// cross, through the one process-wide hint fade (separate from the message boxes'). Texts are shown
// as plain text. Return and Enter press Ok, and Escape the close cross, as in the message boxes.
// GUI thread only.
class SuggestionWindow : public CustomDialog {
    Q_OBJECT
public:
    enum Type : uint32_t { QualitySuggestion = 0, MemorySuggestion = 1 };

    SuggestionWindow(Type type, QWidget* parent = nullptr);
    ~SuggestionWindow() override;

    // Fades out after ms, then clicks the close cross. Cancels the fade of any hint first; 0 or
    // less starts none.
    void set_fade_time(int ms);
    void SetCheck(bool checked);
    bool IsChecked() const;

    QPoint buttonClosePos() const { return QPoint(340, 35); }
    QRect captionRect() const override;
    QSize sizeHint() const override;
    Type type() const { return windowType; }

    Label* titleLabel = nullptr;
    Label* textLabel = nullptr;
    Button* btnClose = nullptr;
    Button* btnOk = nullptr;
    CheckBox* checkBox = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateLabels();
    void CreateButtons();
    void CreateCheckBox();

    QPixmap background;
    Type windowType;
};
