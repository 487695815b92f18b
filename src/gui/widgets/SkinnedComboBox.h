#pragma once

#include "gui/widgets/Label.h"
#include "gui/widgets/StyledComboBox.h"

#include <QMargins>
#include <QPixmap>
#include <QSize>

#include <array>

// The ordinary read-only drop-down of the skinned windows, drawn as combobox.qss draws it but without
// a sheet: the state's border image (10, 3, 30, 3 px edges kept, the rest stretched smoothly), no
// arrow, the current text in 10 px Arial, white or dark grey when disabled, left in the space between
// the edges. Each state's face is drawn once per size and the text laid out once per change, so a
// repaint blends one picture and one line of glyphs. The popup is made and skinned when it first
// opens, as under the sheet. Not for editable boxes. GUI thread only.
class SkinnedComboBox : public QComboBoxRightIcon {
    Q_OBJECT
public:
    explicit SkinnedComboBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum Face { Normal, Hover, Pressed, Disabled, FaceCount };

    const QPixmap& face(Face which, qreal ratio);

    std::array<QPixmap, FaceCount> faces;
    QSize facesSize;
    qreal facesRatio = 0;
    int facesGeneration = -1;
    KeptTextLine text;
};
