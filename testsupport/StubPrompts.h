#pragma once

#include "controls/Prompts.h"

#include <QStringList>
#include <deque>
#include <memory>

namespace forge::test {

// Answers the window's questions from a queue and records everything it was
// asked. The state lives in a shared object so a test keeps it after handing
// the prompts to a window.
struct PromptLog
{
    std::deque<bool> answers;            // for confirm(); an empty queue answers No
    QStringList questions;
    QStringList errors;                  // "title|text"
    std::deque<QString> chosenFiles;     // for chooseFile(); empty queue = Cancel
    int dialogsShown = 0;
};

class StubPrompts : public Prompts
{
public:
    explicit StubPrompts(std::shared_ptr<PromptLog> log) : m_log(std::move(log)) {}

    bool confirm(QWidget *, const QString &text) override
    {
        m_log->questions << text;
        if (m_log->answers.empty())
            return false;
        const bool answer = m_log->answers.front();
        m_log->answers.pop_front();
        return answer;
    }
    void error(QWidget *, const QString &title, const QString &text) override
    {
        m_log->errors << title + QLatin1Char('|') + text;
    }
    std::optional<QString> chooseFile(QFileDialog &) override
    {
        ++m_log->dialogsShown;
        if (m_log->chosenFiles.empty())
            return std::nullopt;
        const QString path = m_log->chosenFiles.front();
        m_log->chosenFiles.pop_front();
        return path;
    }

private:
    std::shared_ptr<PromptLog> m_log;
};

} // namespace forge::test
