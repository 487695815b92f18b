#pragma once

#include <QFont>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <span>

class BroadcastStatistics;
class Label;

// The window of the broadcast's running figures: caption labels and value labels ("0" until the
// statistics refresh writes them), shown while "display_debug_stats" is on. A plain window with a
// title and a minimise button, no close button and a fixed size; never centred, hidden and shown
// by its owner only. GUI thread only.
class DebugStatsWindow : public QWidget {
    Q_OBJECT

public:
    // One label of the layout, 128 x 16 unless given.
    struct LabelRow {
        int x;
        int y;
        const char* text;
        int width = 128;
    };
    static std::span<const LabelRow> labelTable();

    DebugStatsWindow(int width, int height, QWidget* parent = nullptr);

    Label* CreateLabel(int x, int y, int width, int height, const char* text);
    // The label made for row i of the table.
    Label* label(size_t row) const { return m_labels[row]; }
    size_t labelCount() const { return m_labelCount; }

    // Puts `text` on row i's label, unless the label shows it already.
    void showText(size_t row, const QString& text);
    // Puts each figure of `statistics` on its value label, or on the caption that carries it.
    void showFigures(const BroadcastStatistics& statistics);

private:
    static constexpr size_t kMaxLabels = 64;

    QFont m_font;
    QPalette m_palette;
    Label* m_labels[kMaxLabels] = {};
    size_t m_labelCount = 0;
};
