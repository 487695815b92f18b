#pragma once

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

// A text that does not show whole in a window: shortened with "...", wider or taller than the
// rectangle it is drawn in, or drawn past the edge of a widget that holds it.
struct TextMisfit {
    QString window;
    QString object;
    QString text;
    QString why;
};

// Every misfit among the visible texts of `window` and its children: labels (text or picture),
// skinned and plain buttons (their Qt text and the caption baked into their faces), check boxes,
// line edits and drop-down faces, each measured with the font it is drawn in.
std::vector<TextMisfit> findTextMisfits(QWidget& window, const QString& windowName);

// One line per misfit, for a test's failure message.
std::string describe(const std::vector<TextMisfit>& misfits);
