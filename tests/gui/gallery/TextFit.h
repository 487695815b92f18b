#pragma once

#include <QString>
#include <QStringList>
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

// Every visible text of `window` and its children that has an English word while another
// language is chosen (window titles aside: the skinned windows show none): labels, buttons, check boxes,
// drop-down items, placeholders and tooltips, and the captions painted or baked into skinned faces since the
// last TextStyle::clearRendered. Words of `keptAside` (names, acronyms, key names) and the whole texts of
// `keptAside` (the user's own data: a device's or channel's name) do not count, nor do single letters and
// numbers.
std::vector<TextMisfit> findEnglishTexts(QWidget& window, const QString& windowName,
                                         const QStringList& keptAside);

// Whether `text` has a word of two or more Latin letters outside `keptAside`.
bool hasEnglishWord(const QString& text, const QStringList& keptAside);

// One line per misfit, for a test's failure message.
std::string describe(const std::vector<TextMisfit>& misfits);
