#pragma once

#include "controls/Prompts.h"

#include <QFileDialog>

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
    QStringList notes;                   // information boxes: "title|text"
    std::deque<QString> chosenFiles;     // for chooseFile(); empty queue = Cancel
    int dialogsShown = 0;
    QString dialogTitle, dialogSuffix, dialogFile; // as the last dialog was shown
    bool dialogTakesNewFiles = false;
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
    void inform(QWidget *, const QString &title, const QString &text) override
    {
        m_log->notes << title + QLatin1Char('|') + text;
    }
    std::optional<QString> chooseFile(QFileDialog &dialog) override
    {
        ++m_log->dialogsShown;
        m_log->dialogTitle = dialog.windowTitle();
        m_log->dialogSuffix = dialog.defaultSuffix();
        m_log->dialogFile = dialog.selectedFiles().value(0);
        // An open dialog of the desktop takes existing files only, whatever its file
        // mode; a save dialog that does not ask to overwrite takes any name.
        m_log->dialogTakesNewFiles = dialog.fileMode() == QFileDialog::AnyFile
            && dialog.acceptMode() == QFileDialog::AcceptSave && dialog.testOption(QFileDialog::DontConfirmOverwrite);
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
