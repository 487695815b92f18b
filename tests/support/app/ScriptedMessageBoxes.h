#pragma once

#include "Control/CommandTarget.h"

#include <QString>

#include <deque>
#include <vector>

// Stands in for the message boxes: answers every MessageBoxCmd from a script (then with a default
// answer) and records what each box would have shown. GUI thread only.
class ScriptedMessageBoxes : public CommandTarget {
public:
    struct Shown {
        QString title;
        QString text;
        int boxType = 0;
        bool large = false;
        bool simple = false;
    };

    explicit ScriptedMessageBoxes(CommandTarget* parent);

    void execCommand(Command* command) override;

    void answerNext(int answer) { m_script.push_back(answer); }
    void setDefaultAnswer(int answer) { m_defaultAnswer = answer; }
    const std::vector<Shown>& shown() const { return m_shown; }
    void clear() { m_shown.clear(); }

private:
    std::deque<int> m_script;
    int m_defaultAnswer = 2; // Ok
    std::vector<Shown> m_shown;
};
