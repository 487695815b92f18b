#pragma once

#include "gui/widgets/CustomDialog.h"

#include <QPixmap>

class Label;
class ProgressBar;

// The frameless window shown while the application starts and while a broadcast starts or
// stops: the face with the logo, a progress bar and a status line, centred on its monitor. Its
// owner writes the progress into progressBar and the step into statusLabel. GUI thread only.
class WaitingWindow : public CustomDialog {
    Q_OBJECT
public:
    explicit WaitingWindow(QWidget* parent = nullptr);

    void setBackgroundImage(const QString& resourcePath);
    QSize sizeHint() const override;
    // 25 pixels in from each side, the top 65 rows.
    QRect captionRect() const override;

    ProgressBar* progressBar = nullptr;
    Label* statusLabel = nullptr;
    Label* detailLabel = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap background;
};
