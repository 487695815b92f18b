#pragma once

#include <QImage>
#include <QWidget>

// The audio level meter: a lit bar over a grey one with a one-pixel peak tick, horizontal (filling
// to the right) or vertical (filling upward), darker when the source is muted. The owner writes the
// levels in dB and calls update(); the meter only draws, from unscaled images. Any level, infinite
// or not a number included, paints safely. GUI thread only.
class UvMeter : public QWidget {
    Q_OBJECT
public:
    enum UV_STYLE { UV_HORIZONTAL = 0, UV_VERTICAL = 1 };

    explicit UvMeter(QWidget* parent = nullptr);

    UvMeter* SetVolume(double value);
    UvMeter* SetVolumeMaxTick(double value);
    UvMeter* SetDbMin(double value);
    UvMeter* SetDbMax(double value);
    UvMeter* SetMute(bool value);
    UvMeter* SetStyle(UV_STYLE value);
    UvMeter* SetImageColor(const QImage& image);
    UvMeter* SetImageGray(const QImage& image);
    UvMeter* SetImageDark(const QImage& image);
    UvMeter* SetImagePeek(const QImage& image);
    UvMeter* SetImagePeekBlack(const QImage& image);

    // The share of the scale a level reaches, in [0, 1]; nothing for NaN or an empty scale.
    static double levelShare(double level, double dbMin, double dbMax);
    // How many columns (horizontal) or rows (vertical, at most length - 1) of a bar length pixels
    // long a level lights.
    static int litLength(double level, double dbMin, double dbMax, int length, bool vertical);
    // Where the peak tick of tickLength pixels starts: on an even pixel, inside the bar.
    static int tickPosition(double level, double dbMin, double dbMax, int length, int tickLength,
                            bool vertical);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double dbMin = -42.0;
    double dbMax = 12.0;
    double volume = -99.0;
    double volumeMaxTick = -99.0;
    bool mute = false;
    UV_STYLE style = UV_HORIZONTAL;
    QImage imageColor;
    QImage imageGray;
    QImage imageDark;
    QImage imagePeek;
    QImage imagePeekBlack;
};
