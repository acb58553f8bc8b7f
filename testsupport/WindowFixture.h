#pragma once

#include "RavelinMain.h"
#include "StubPrompts.h"
#include "TestStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace forge::test {

// The main window as the operator gets it, driven with real mouse and key
// events: a folder of the test's own for Config.txt, the per-user store in
// it, and prompts that answer from `log` and record what was asked.
class WindowFixture : public ::testing::Test
{
protected:
    // Ends the window still open, as the program's end does, then starts a
    // new one as the program does, shows it at its real size and waits until
    // it is exposed and active. Prompts of the test's own replace the stub.
    void start(std::unique_ptr<Prompts> prompts = nullptr);

    // A control of the window by its name; a failure when there is none.
    template <typename T = QWidget>
    T *get(const char *name) const
    {
        T *w = form->control<T>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The page the window shows.
    QWidget *currentPage() const;

    // A click in the middle of a control: a strip icon, a button, a field.
    void click(const char *name) const;
    // A key, and the keys of a text, as the operator presses them: to
    // whatever holds the focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static void typeKeys(const QString &text);
    // Selects all of a field's text and types `text` over it.
    void retype(const char *field, const QString &text) const;
    // Shows the message page and types `text` over row `row` (from 0) of
    // the message grid, through the row's editor as the operator opens it
    // (a click, then F2); ends the edit with Return unless `commit` is false,
    // which leaves the editor open.
    void typeMessageLine(int row, const QString &text, bool commit = true) const;

    QTemporaryDir home;
    TestStore store{home.path()};
    const QString config = home.filePath(QStringLiteral("Config.txt"));
    std::shared_ptr<PromptLog> log = std::make_shared<PromptLog>();
    std::unique_ptr<TFormRavelin> form;
};

} // namespace forge::test
