#pragma once

#include "gui/widgets/MessageBoxCommander.h"

#include <QString>

#include <deque>
#include <vector>

// The scripted run of the real MessageBoxCommander's boxes: instead of the modal run it records what
// each box shows and answers from a script (then with a default answer), so root tests go through
// the commander's busy rule, type mapping and answer field. GUI thread only.
class ScriptedMessageBoxes : public MessageBoxRunner {
public:
    struct Shown {
        QString title;
        QString text;
        int boxType = 0; // the type the box shows (7 for any type it has no row for)
        bool large = false;
        bool simple = false;
    };

    int run(MessageWindow& window) override;

    void answerNext(int answer) { m_script.push_back(answer); }
    void setDefaultAnswer(int answer) { m_defaultAnswer = answer; }
    const std::vector<Shown>& shown() const { return m_shown; }
    void clear() { m_shown.clear(); }

private:
    std::deque<int> m_script;
    int m_defaultAnswer = 2; // Ok
    std::vector<Shown> m_shown;
};
