#pragma once

#include "gui/widgets/StyledComboBox.h"

#include <QMargins>
#include <QPixmap>
#include <QSize>

#include <array>

class QStyleOptionComboBox;

// The ordinary drop-down of the skinned windows, drawn as its sheet draws it but without one.
// Read-only (combobox.qss): the state's border image (10, 3, 30, 3 px edges kept, the rest stretched
// smoothly), no arrow, the current text in 10 px Arial, white or dark grey when disabled, where the
// base style puts it. Editable (combobox_editable.qss): the border image with its left 10 px kept,
// a line edit in bold 10 px Arial over all but the right 22 px, and there the drop-down button's
// picture for its state, with the pressed border over it while the list is open and the button is
// the active part. Each state's face is drawn once per size and the text laid out once per change,
// so a repaint blends one picture and one line of glyphs. With the keyboard focus it wears the
// focus ring of the skinned buttons. The popup is made and skinned when it
// first opens, as under the sheet. GUI thread only.
class SkinnedComboBox : public QComboBoxRightIcon {
    Q_OBJECT
public:
    enum Kind { ReadOnly, Editable };
    explicit SkinnedComboBox(QWidget* parent = nullptr, Kind kind = ReadOnly);

    QRect currentTextRect() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum Face { Normal, Hover, Pressed, Disabled, FaceCount };

    const QPixmap& face(Face which, qreal ratio);
    // The skins drawn as they are, loaded again after the skin cache was cleared.
    void loadSkins();
    // The editable box's line edit: white text, dark grey when disabled, no panel of its own.
    void applyEditColours();
    void paintDropDown(QPainter& painter, const QStyleOptionComboBox& option);
    void paintCurrentText(QPainter& painter, const QStyleOptionComboBox& option);

    const Kind kind;
    std::array<QPixmap, FaceCount> faces;
    std::array<QPixmap, FaceCount> dropDowns;
    QPixmap dropDownOpen;
    int skinsGeneration = -1;
    QSize facesSize;
    qreal facesRatio = 0;
    int facesGeneration = -1;
};
