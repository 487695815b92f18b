#pragma once

#include <QComboBox>

class QStyle;

// A combo box that paints the current item's icon against its right end, the text to its left.
class QFontMetrics;

class QComboBoxRightIcon : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    // Skins the popup (its list and scroll bar) when it first opens, not when the box is built:
    // most boxes of a window are never opened, and each skinned part costs a parsed sheet.
    void skinPopupOnFirstShow() { m_skinPopup = true; }
    // Makes the popup itself (a frame and a list) only when it first opens. Until then the face
    // shows its icons at that size; the popup then takes the size and the application's font, as
    // a box whose popup was made at once has them. Only for a box whose popup no code reaches
    // through view() before it opens (popupFont() and setPopupWidth() do not make it); called
    // before the box's style and font are set.
    void makePopupOnFirstShow(QSize iconSize);
    void showPopup() override;
    // The font of the popup's rows, the popup made or not.
    QFont popupFont() const;
    // Fixes the width of the popup's list, now or when the popup is made.
    void setPopupWidth(int width);
    // Keeps the open popup above `bottom` (a row of the box's window): a popup that would end below
    // it opens above the box instead, or, with no room there either, ends at it and scrolls.
    void setPopupBottomLimit(int bottom) { m_popupBottom = bottom; }
    // Where the face draws the current text: the edit field, less the right icon's box.
    virtual QRect currentTextRect() const;

protected:
    void changeEvent(QEvent* event) override;
    void initStyleOption(QStyleOptionComboBox* option) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    void makePopup();

    bool m_skinPopup = false;
    bool m_popupLater = false;
    QSize m_iconSize;
    int m_popupWidth = -1;  // -1: as the popup makes it
    int m_popupBottom = -1; // -1: where Qt puts it
};

// Ordinary combo boxes skinned wholly by the compiled-in sheets in ":/res/transp/qss/", drawn over
// one shared "Windows" style (with its popup's scroll bar) so they look alike on every desktop. A
// sheet that cannot be read adds nothing and logs one line. GUI thread only; the owner places and
// fills the result.
QComboBox* ComboBoxCreateWithStyle(QWidget* parent, bool editable);
// The main window's variant: the big skin, a read-only line edit when editable, 24 x 24 icons.
// The read-only box draws its face with one shared style (no sheet of its own) and skins its popup
// when the popup first opens (and makes it then when popupOnFirstShow); the editable one is
// skinned by sheets as the ordinary boxes are.
QComboBoxRightIcon* ComboBoxCreateWithStyleBigRight(QWidget* parent, bool editable,
                                                    bool popupOnFirstShow = false);

// The shared base style, made on first use (the application must exist) and owned by it.
QStyle* comboWindowsStyle();
// What a read-only big box's face shows of `text` in `room` pixels: the whole text or, when that is
// wider, the part before its last " (" (a quality's bitrate, which its list still shows).
QString bigComboFaceText(const QString& text, const QFontMetrics& metrics, int room);
// The text of a compiled-in sheet, read once; empty, with one log line, when it cannot be read.
QString readStyleSheet(const QString& path);
