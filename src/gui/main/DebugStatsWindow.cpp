/*
 * Lays out a fixed grid of small text labels in a plain window and writes the broadcast figures
 * onto some of them. One table gives each label's position and starting text, and the constructor
 * makes one label per row, so a row's index is also its label's index. A second table ties each
 * figure to such an index; showFigures() walks it, asks the statistics for each text and hands it
 * to showText().
 */
#include "gui/main/DebugStatsWindow.h"

#include "gui/main/BroadcastStatistics.h"
#include "gui/widgets/Label.h"

#include <iterator>

namespace {

// Column pair by column pair, top to bottom, in the order the labels are made.
const DebugStatsWindow::LabelRow kLabels[] = {
    {10, 10, "Fps:"}, {10, 26, "Bdw:"}, {10, 42, "CamD:"}, {10, 58, "CamDl:"}, {10, 74, "CamQ"},
    {50, 10, "0"}, {50, 26, "0"}, {50, 42, "0"}, {50, 58, "0"}, {50, 74, "0"},
    {10, 88, "SourceD:"},
    {110, 10, "VEncQ:"}, {110, 26, "AEncQ:"}, {110, 42, "SyncVQ:"}, {110, 58, "SyncAQ:"}, {110, 74, "AudioQ:"},
    {155, 10, "0"}, {155, 26, "0"}, {155, 42, "0"}, {155, 58, "0"}, {155, 74, "0"},
    {110, 88, "QSizeAll:"},
    {190, 10, "Time:"}, {190, 26, "FpsB:"}, {190, 42, "Frame:"}, {190, 58, "Size:"}, {190, 74, "ProcQ:"},
    {230, 10, "0"}, {230, 26, "0"}, {230, 42, "0"}, {230, 58, "0"}, {230, 74, "0"},
    {310, 10, "3Dasc"}, {310, 26, "3DcamQ"}, {310, 42, "3DdeskQ"}, {310, 58, "3DcamD"}, {310, 74, "3DdeskD"},
    {365, 10, "0"}, {365, 26, "0"}, {365, 42, "0"}, {365, 58, "0"}, {365, 74, "0"},
    {400, 10, "Vbitr:"}, {400, 26, "Abitr:"},
    {430, 10, "0"}, {430, 26, "0"},
    {400, 42, "NtVd:"}, {400, 58, "NtAd:"}, {400, 74, "NtTd:"},
    {430, 42, "0"}, {430, 58, "0"}, {430, 74, "0"},
    {190, 88, "Mem-alloc:"}, {310, 88, "Mem-usage:", 196},
};

using Figure = BroadcastStatistics::Figure;

// Where each figure goes in the debug statistics window's label table: a value label, or the
// caption that carries its figure.
struct FigureLabel {
    Figure figure;
    // Index into kLabels, counted from 0. FpsText has 5, the "0" at (50, 10) beside the "Fps:" of
    // row 0; SourceDropsCaption has 10, where the whole "SourceD:" caption is replaced by one with
    // its number.
    size_t row;
};
// Adding or moving a row in kLabels shifts the index of every row after it, so the numbers here
// must be changed with it. The order of these entries is free.
constexpr FigureLabel kFigureLabels[] = {
    {BroadcastStatistics::FpsText, 5},
    {BroadcastStatistics::BandwidthText, 6},
    {BroadcastStatistics::CameraDropsText, 7},
    {BroadcastStatistics::CameraDropLimitText, 8},
    {BroadcastStatistics::CameraQueueText, 9},
    {BroadcastStatistics::SourceDropsCaption, 10},
    {BroadcastStatistics::VideoEncoderQueueText, 16},
    {BroadcastStatistics::AudioEncoderQueueText, 17},
    {BroadcastStatistics::SyncVideoQueueText, 18},
    {BroadcastStatistics::SyncAudioQueueText, 19},
    {BroadcastStatistics::AudioGrabberQueueText, 20},
    {BroadcastStatistics::TotalQueueCaption, 21},
    {BroadcastStatistics::OutputTimeText, 27},
    {BroadcastStatistics::OutputFpsText, 28},
    {BroadcastStatistics::OutputFramesText, 29},
    {BroadcastStatistics::OutputSizeText, 30},
    {BroadcastStatistics::ProcessorQueueText, 31},
    {BroadcastStatistics::EffectAsyncText, 37},
    {BroadcastStatistics::EffectCameraQueueText, 38},
    {BroadcastStatistics::EffectDesktopQueueText, 39},
    {BroadcastStatistics::EffectCameraDropsText, 40},
    {BroadcastStatistics::EffectDesktopDropsText, 41},
    {BroadcastStatistics::VideoBitrateText, 44},
    {BroadcastStatistics::AudioBitrateText, 45},
    {BroadcastStatistics::NetworkVideoDropsText, 49},
    {BroadcastStatistics::NetworkAudioDropsText, 50},
    {BroadcastStatistics::NetworkDropTimeText, 51},
    {BroadcastStatistics::PacketMemoryCaption, 52},
    {BroadcastStatistics::MemoryUsageCaption, 53},
};
// Catches a figure added without an entry; it compares counts only, so a wrong row or a figure
// listed twice still compiles.
static_assert(std::size(kFigureLabels) == BroadcastStatistics::kFigureCount);

} // namespace

std::span<const DebugStatsWindow::LabelRow> DebugStatsWindow::labelTable() {
    return kLabels;
}

DebugStatsWindow::DebugStatsWindow(int width, int height, QWidget* parent) : QWidget(parent) {
    // m_labels is a fixed array filled without a check at run time; the table has 54 rows for its
    // 64 places.
    static_assert(std::size(kLabels) <= kMaxLabels);
    setGeometry(32, 32, width, height);
    setWindowIconText(QStringLiteral("DebugStatsWindow"));
    setWindowTitle(QStringLiteral("DebugStatsWindow"));
    // CustomizeWindowHint drops the default title bar buttons, so just the hints named here apply.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    setFixedSize(width, height);
    // Black figures on a light face of its own, whatever the application's palette.
    QPalette face = palette();
    face.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    setPalette(face);
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setWeight(QFont::Normal);
    m_font.setPixelSize(12);
    // Alpha 0 keeps the label backgrounds transparent, so the grey face shows through.
    m_palette.setBrush(QPalette::All, QPalette::Window, QColor(255, 255, 255, 0));
    m_palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    m_palette.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    m_palette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::black);
    // The font and palette must be complete by now, since CreateLabel() copies them into each
    // label.
    for (const LabelRow& row : kLabels)
        m_labels[m_labelCount++] = CreateLabel(row.x, row.y, row.width, 16, row.text);
}

// The row must be below labelCount(): the places after it hold null, and nothing is checked here.
void DebugStatsWindow::showText(size_t row, const QString& text) {
    if (m_labels[row]->text() != text)
        m_labels[row]->setText(text);
}

void DebugStatsWindow::showFigures(const BroadcastStatistics& statistics) {
    for (const FigureLabel& entry : kFigureLabels)
        showText(entry.row, statistics.text(entry.figure));
}

// The window is the label's Qt parent and deletes it, so m_labels owns nothing. A label made by a
// call from outside is not entered in m_labels.
Label* DebugStatsWindow::CreateLabel(int x, int y, int width, int height, const char* text) {
    auto* label = new Label(this);
    label->setGeometry(x, y, width, height);
    label->setText(QString::fromLatin1(text));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(m_font);
    label->ownPalette() = m_palette;
    label->setPalette(m_palette);
    return label;
}
