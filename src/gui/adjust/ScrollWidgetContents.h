#pragma once

#include <QPixmap>
#include <QWidget>

// The widget inside the mixer's scroll area: paints the list background, stretched (its middle row
// repeated) once more than three lines need room. GUI thread only.
class ScrollWidgetContents : public QWidget {
    Q_OBJECT
public:
    explicit ScrollWidgetContents(QWidget* parent = nullptr);
    ~ScrollWidgetContents() override;

    void setBackgroundImage(const QString& path, int lineCount);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap background;
};
