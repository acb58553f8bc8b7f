/*
 * Drives the main window through real events. start comes first, since the other helpers need its
 * window or the focus it gains. click and retype find their control by name, while press and
 * typeKeys follow the focus.
 */
#include "WindowFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

namespace forge::test {

void WindowFixture::start(std::unique_ptr<Prompts> prompts)
{
    // Without this the old window would live until the new one is built. The log is kept, so
    // questions and unused answers carry over to the next stub.
    form.reset();
    if (!prompts)
        prompts = std::make_unique<StubPrompts>(log);
    form = std::make_unique<TFormRavelin>(std::move(prompts));
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Whether the remembered file is there is asked off the interface thread.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->isCheckingStartup(); }, 5000));
}

QWidget *WindowFixture::currentPage() const
{
    return get<QStackedWidget>("PageControlMain")->currentWidget();
}

void WindowFixture::click(const char *name) const
{
    if (QWidget *w = get(name))
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

void WindowFixture::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the focus";
    QTest::keyClick(focus, key, modifiers);
}

void WindowFixture::typeKeys(const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the focus";
    QTest::keyClicks(focus, text);
}

void WindowFixture::retype(const char *field, const QString &text) const
{
    if (auto *edit = get<QLineEdit>(field)) {
        // The selection makes the first key replace the old text; an empty `text` sends no key and
        // leaves the field unchanged.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
}

} // namespace forge::test
