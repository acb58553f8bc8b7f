/*
 * Opens the main window and drives it with simulated mouse and key events. start() has to run
 * first, because controls are looked up through the window it makes. A failed ASSERT here ends
 * just the helper it stands in, so a test that must stop as well has to check for that itself.
 */
#include "WindowFixture.h"

#include "controls/MotdGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

namespace forge::test {

void WindowFixture::start(std::unique_ptr<Prompts> prompts)
{
    // Assigning the new window alone would build it while the old one still lived.
    form.reset();
    // The stub shares `log`, so unused answers and recorded questions carry over to a second
    // window.
    if (!prompts)
        prompts = std::make_unique<StubPrompts>(log);
    form = std::make_unique<TFormRavelin>(std::move(prompts));
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Without an active window no widget holds the focus, and press() and typeKeys() would fail.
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
    // The keys all go to the widget focused at the start, even if one of them moves the focus.
    QTest::keyClicks(focus, text);
}

void WindowFixture::retype(const char *field, const QString &text) const
{
    if (auto *edit = get<QLineEdit>(field)) {
        edit->selectAll();
        // An empty text sends no keys, so the old content stays, selected.
        QTest::keyClicks(edit, text);
    }
}

void WindowFixture::typeMessageLine(int row, const QString &text, bool commit) const
{
    click("ImageMOTD");
    auto *grid = get<MotdGrid>("StringGridMOTD");
    ASSERT_NE(grid, nullptr);
    // The rectangle is in viewport coordinates, hence the click on the viewport and not on the
    // grid.
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(grid->currentRow(), row);
    ASSERT_EQ(grid->currentColumn(), 1);
    QTest::keyClick(grid, Qt::Key_F2);
    // A click on the cell already chosen opens its editor after a moment,
    // and F2 then finds it opening.
    (void)QTest::qWaitFor([&] { return QApplication::focusWidget() != grid; }, 2000);
    // A time-out above leaves the focus on the grid; the cast then gives null and the next check
    // reports it.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "F2 opened no editor";
    editor->selectAll();
    QTest::keyClicks(editor, text);
    if (!commit)
        return;
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the editor commits through a queued call
    // Rows count from 0 and lines from 1: row 0 is read back as line(1).
    ASSERT_EQ(grid->line(row + 1), text);
}

} // namespace forge::test
