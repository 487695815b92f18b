#pragma once

#include <QComboBox>

class QStyle;

// A combo box that paints the current item's icon against its right end, the text to its left.
class QComboBoxRightIcon : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Ordinary combo boxes skinned wholly by the compiled-in sheets in ":/res/transp/qss/", drawn over
// one shared "Windows" style (with its popup's scroll bar) so they look alike on every desktop. A
// sheet that cannot be read adds nothing and logs one line. GUI thread only; the owner places and
// fills the result.
QComboBox* ComboBoxCreateWithStyle(QWidget* parent, bool editable);
// The main window's variant: the big sheet, a read-only line edit when editable, 24 x 24 icons.
QComboBoxRightIcon* ComboBoxCreateWithStyleBigRight(QWidget* parent, bool editable);

// The shared base style, made on first use (the application must exist) and owned by it.
QStyle* comboWindowsStyle();
// The text of a compiled-in sheet; empty, with one log line, when it cannot be read.
QString readStyleSheet(const QString& path);
