#pragma once

#include <QImage>
#include <QWidget>

// A skin image shown cut to the share of its value: columns 0 to F - 1 of the full bar, F being
// filledColumns(value, minimum, maximum, image width). The owner writes value and repaints.
// GUI thread only.
class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    // Loads the full bar and takes its size at the current position.
    void setImage(const QString& resourcePath);
    QSize sizeHint() const override;

    // Columns of the bar the next paint shows.
    int filledWidth() const;

    int minimum = 0;
    int maximum = 100;
    int value = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image;
};
