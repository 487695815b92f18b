#include "gui/skins/SkinTable.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

const QString kCheckedIn = QStringLiteral(OSTRIVANE_SOURCE_DIR "/resources/skins/");

class SkinImages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "gui_skins_tests";
        static char* argv[] = {name, nullptr};
        app = new QGuiApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    static QImage checkedIn(const char* path) { return QImage(kCheckedIn + QLatin1String(path)); }

    // The largest difference of one channel between two images of one size. Qt's rasteriser picks its
    // blending code by the processor, so anti-aliased edges may round a step or two apart between machines.
    static int largestChannelStep(const QImage& a, const QImage& b) {
        const QImage x = a.convertToFormat(QImage::Format_ARGB32);
        const QImage y = b.convertToFormat(QImage::Format_ARGB32);
        int largest = 0;
        for (int row = 0; row < x.height(); ++row) {
            const auto* p = reinterpret_cast<const uchar*>(x.constScanLine(row));
            const auto* q = reinterpret_cast<const uchar*>(y.constScanLine(row));
            for (int i = 0; i < x.width() * 4; ++i)
                largest = std::max(largest, std::abs(int(p[i]) - int(q[i])));
        }
        return largest;
    }

    static inline QGuiApplication* app = nullptr;
};

TEST_F(SkinImages, GeneratorReproducesTheCheckedInSkins) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess skingen;
    skingen.start(QStringLiteral(SKINGEN_PATH), {out.path()});
    ASSERT_TRUE(skingen.waitForFinished(60000));
    ASSERT_EQ(skingen.exitCode(), 0) << skingen.readAllStandardError().toStdString();
    for (const SkinRow& row : skinTable()) {
        SCOPED_TRACE(row.path);
        const QImage fresh(QDir(out.path()).filePath(QLatin1String(row.path)));
        ASSERT_EQ(fresh.size(), QSize(row.width, row.height));
        const QImage stored = checkedIn(row.path);
        ASSERT_EQ(stored.size(), fresh.size());
        EXPECT_LE(largestChannelStep(fresh, stored), 2);
    }
    QFile freshList(QDir(out.path()).filePath(QStringLiteral("skins.qrc")));
    QFile list(kCheckedIn + QStringLiteral("skins.qrc"));
    ASSERT_TRUE(freshList.open(QIODevice::ReadOnly) && list.open(QIODevice::ReadOnly));
    EXPECT_EQ(freshList.readAll(), list.readAll());
}

// Rows (or columns) from..to of the image are all equal to the first of them.
bool plainRows(const QImage& image, int from, int to) {
    for (int y = from + 1; y <= to; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(x, from))
                return false;
    return true;
}

bool plainColumns(const QImage& image, int from, int to) {
    return plainRows(image.transformed(QTransform(0, 1, 1, 0, 0, 0)), from, to);
}

TEST_F(SkinImages, WhatStretchesIsPlain) {
    const QImage background = checkedIn("CustomWindow/background.png");
    ASSERT_EQ(background.size(), QSize(147, 149));
    EXPECT_TRUE(plainRows(background, 87, 114));
    EXPECT_TRUE(plainRows(background, 64, 86 - 1));
    EXPECT_TRUE(plainColumns(background, 34, 147 - 35));
    for (const char* path :
         {"button/button.png", "button/button_h.png", "button/button_p.png", "button/button_d.png"}) {
        SCOPED_TRACE(path);
        const QImage button = checkedIn(path);
        EXPECT_TRUE(plainRows(button, 6, 20 - 7));
        EXPECT_TRUE(plainColumns(button, 6, 67 - 7));
    }
    const QImage edit = checkedIn("CustomWindow/edit.png");
    EXPECT_TRUE(plainRows(edit, 2, 20 - 2));
    EXPECT_TRUE(plainColumns(edit, 2, 77 - 2));
}

// The number of 4-connected areas of the grid's cells that equal `value`; with `enclosedOnly` only
// those that touch no edge of the grid.
int areas(std::vector<std::vector<bool>> grid, bool value, bool enclosedOnly) {
    const int h = int(grid.size());
    const int w = h ? int(grid[0].size()) : 0;
    int count = 0;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (grid[y0][x0] != value)
                continue;
            bool touchesEdge = false;
            std::vector<std::pair<int, int>> open{{x0, y0}};
            grid[y0][x0] = !value;
            while (!open.empty()) {
                const auto [x, y] = open.back();
                open.pop_back();
                touchesEdge = touchesEdge || x == 0 || y == 0 || x == w - 1 || y == h - 1;
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && grid[ny][nx] == value) {
                        grid[ny][nx] = !value;
                        open.push_back({nx, ny});
                    }
                }
            }
            if (!enclosedOnly || !touchesEdge)
                ++count;
        }
    return count;
}

// The caption's word mark right of its icon reads as the product's name set in letters: one island
// of ink per letter and one for the dot of the i, and the closed counters of O, a and e. A row of
// bars, or a name set in no face at all, has neither.
TEST_F(SkinImages, TheWordMarkIsTheNameSetInLetters) {
    const QImage logo = checkedIn("CustomWindow/logo.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(logo.size(), QSize(155, 24));
    std::vector<std::vector<bool>> ink(size_t(logo.height()), std::vector<bool>(size_t(logo.width() - 26)));
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 26; x < logo.width(); ++x)
            ink[size_t(y)][size_t(x - 26)] = qAlpha(logo.pixel(x, y)) >= 128;
    EXPECT_EQ(areas(ink, true, false), 10);
    EXPECT_EQ(areas(ink, false, true), 3);
}

// The warning signs, the status line's small one too, show the whole triangle: its ink spans the
// image from edge to edge, as far from the left edge as from the right, with the apex in the middle.
TEST_F(SkinImages, WarningSignsAreWholeAtEverySize) {
    for (const char* path : {"Icon/Warning.png", "Icon/status_warning.png"}) {
        SCOPED_TRACE(path);
        const QImage sign = checkedIn(path).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(sign.isNull());
        int left = sign.width();
        int right = -1;
        for (int y = 0; y < sign.height(); ++y)
            for (int x = 0; x < sign.width(); ++x)
                if (qAlpha(sign.pixel(x, y)) >= 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        EXPECT_LE(left, 1);
        EXPECT_GE(right, sign.width() - 2);
        EXPECT_LE(std::abs(left - (sign.width() - 1 - right)), 1);
    }
}

} // namespace
