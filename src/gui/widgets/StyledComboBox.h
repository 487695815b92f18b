#pragma once

#include <QComboBox>

class QStyle;

// A combo box that paints the current item's icon against its right end, the text to its left.
class QComboBoxRightIcon : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    // Skins the popup (its list and scroll bar) when it first opens, not when the box is built:
    // most boxes of a window are never opened, and each skinned part costs a parsed sheet.
    void skinPopupOnFirstShow() { m_skinPopup = true; }
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_skinPopup = false;
};

// Ordinary combo boxes skinned wholly by the compiled-in sheets in ":/res/transp/qss/", drawn over
// one shared "Windows" style (with its popup's scroll bar) so they look alike on every desktop. A
// sheet that cannot be read adds nothing and logs one line. GUI thread only; the owner places and
// fills the result.
QComboBox* ComboBoxCreateWithStyle(QWidget* parent, bool editable);
// The main window's variant: the big skin, a read-only line edit when editable, 24 x 24 icons.
// The read-only box draws its face with one shared style (no sheet of its own) and skins its popup
// when the popup first opens; the editable one is skinned by sheets as the ordinary boxes are.
QComboBoxRightIcon* ComboBoxCreateWithStyleBigRight(QWidget* parent, bool editable);

// The shared base style, made on first use (the application must exist) and owned by it.
QStyle* comboWindowsStyle();
// The text of a compiled-in sheet, read once; empty, with one log line, when it cannot be read.
QString readStyleSheet(const QString& path);
