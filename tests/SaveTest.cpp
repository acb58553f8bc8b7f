/*
 * Checks saving from the window by pressing real keys and buttons, then comparing the bytes on
 * disk, the status bar text and the questions and errors the fixture logs. Each test writes
 * `config`, has `store` remember it and only then calls `start()`, so the window opens on known
 * values. The tests that need a blocked save run off Windows only: a forked child holds a lock on
 * the file while a timer, ticking inside the save's own wait, looks at the busy indicator and
 * decides when to cancel or let the lock go. What a test then expects depends on which of those
 * two ended the wait.
 */
#include "TestFiles.h"
#include "WindowFixture.h"
#include "controls/BusyRunner.h"
#include "controls/MotdGrid.h"
#include "format/IniDocument.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <functional>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace forge;
using namespace forge::test;

namespace {

const QString SaveQuestion = QStringLiteral("Do you want to save any changes that were made?");

class SaveTest : public WindowFixture
{
protected:
    QString status() const { return get<QStatusBar>("StatusBar1")->currentMessage(); }
    // Parses the file afresh on each call, so it reports what reached the disk and not what the
    // window shows. An absent key gives "(missing)", which can't be confused with a key whose
    // value is empty.
    QByteArray saved(const char *section, const char *key) const
    {
        return IniDocument(readBytes(config)).find(section, key).value_or("(missing)").toByteArray();
    }
};

// Ctrl+S writes what changed and the window stays, saying what was written;
// leaving still asks the usual question.
TEST_F(SaveTest, CtrlSSavesAndTheWindowStays)
{
    writeBytes(config, exampleConfig());
    store.remember(config);
    start();
    click("ImageMiscSettings");
    retype("meHookSpeed", QStringLiteral("2750"));
    retype("meHookTime", QStringLiteral("6"));
    click("ImageWeaponSettings");
    // Puts the focus in this field, which the focus check after the save relies on.
    click("meRocketDamage");
    retype("meRocketDamage", QStringLiteral("120"));

    // Three fields on two pages were edited, hence the count of 3 in the message, though only one
    // of the pages is showing.
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(status(), "Saved 3 settings to " + QDir::toNativeSeparators(config));
    EXPECT_EQ(saved("Grapple", "HookSpeed"), "2750");
    EXPECT_EQ(saved("Grapple", "HookTime"), "6");
    EXPECT_EQ(saved("Rocket", "Damage"), "120");
    EXPECT_TRUE(log->questions.isEmpty());
    EXPECT_TRUE(log->errors.isEmpty());
    EXPECT_EQ(currentPage()->objectName(), "TabSheetWeaponSettings");
    EXPECT_EQ(QApplication::focusWidget(), get("meRocketDamage")) << "the focus stays where it was";

    // Kept so the second Ctrl+S, with no edit in between, can be shown to leave the file byte for
    // byte the same.
    const QByteArray written = readBytes(config);
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(status(), "Nothing to save: " + QDir::toNativeSeparators(config) + " already holds the settings shown.");
    EXPECT_EQ(readBytes(config), written);
    // The count is taken against the last save, not the start: only this field differs now, so the
    // message says 1 setting.
    retype("meRocketDamage", QStringLiteral("130"));
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(status(), "Saved 1 setting to " + QDir::toNativeSeparators(config));

    // Answers No to the question. 130 is still in the file afterwards because the Ctrl+S above had
    // already written it.
    log->answers = {false};
    form->close();
    EXPECT_EQ(log->questions, QStringList{SaveQuestion});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(saved("Rocket", "Damage"), "130");
}

// A message row still being typed in is saved as it shows.
TEST_F(SaveTest, CtrlSTakesTheMessageRowBeingTyped)
{
    writeBytes(config, exampleConfig());
    store.remember(config);
    start();
    click("ImageMOTD");
    auto *grid = get<MotdGrid>("StringGridMOTD");
    grid->setFocus();
    // Rows count from 0 here while the file's keys count from 1, so row 1 is saved as Line2.
    grid->setCurrentCell(1, 1);
    press(Qt::Key_F2);
    QWidget *editor = QApplication::focusWidget();
    // Has to stop the test: were the focus still on the grid, the cast below would give null and
    // be dereferenced.
    ASSERT_NE(editor, grid) << "F2 opened no editor";
    qobject_cast<QLineEdit *>(editor)->selectAll();
    typeKeys(QStringLiteral("Frag night on Friday"));
    // No Enter or Tab comes first, so the save itself must take the text out of the open editor.
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saved("MOTD", "Line2"), "Frag night on Friday");
    EXPECT_EQ(status(), "Saved 1 setting to " + QDir::toNativeSeparators(config));
}

// A save that cannot write shows the error box as "Save and Exit" does; with
// no location nothing is written and the status bar says so.
TEST_F(SaveTest, CtrlSThatCannotSaveSaysWhy)
{
    writeBytes(config, "[Rocket]\nDamage=100\n");
    // Reading stays allowed, so the window can still load Damage=100 and only the write is
    // refused.
    QFile::setPermissions(config, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    store.remember(config);
    start();
    click("ImageWeaponSettings");
    retype("meRocketDamage", QStringLiteral("120"));
    press(Qt::Key_S, Qt::ControlModifier);
    // Stops the test when the log is empty, since the next check indexes its first entry.
    ASSERT_EQ(log->errors.size(), 1);
    EXPECT_TRUE(log->errors[0].contains("|Unable to write to " + QDir::toNativeSeparators(config) + ".\n"))
        << log->errors[0].toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(get<QLineEdit>("meRocketDamage")->text(), "120");
    EXPECT_EQ(readBytes(config), "[Rocket]\nDamage=100\n");

    get<QLineEdit>("EditConfigDir")->clear();
    press(Qt::Key_S, Qt::ControlModifier);
    // Still the one error from the first attempt: a missing location is reported in the status bar
    // without another box.
    EXPECT_EQ(log->errors.size(), 1);
    EXPECT_EQ(status(), "The location of the Config.txt file has not been specified; nothing was saved.");
}

#ifndef Q_OS_WIN
// Searches the top-level widgets by object name and skips hidden ones. Null means no save is
// waiting, which `whileWaiting` uses both to ignore early ticks and to check that the indicator
// has gone at the end.
QWidget *visibleIndicator()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(BusyRunner::kIndicatorName) && w->isVisible())
            return w;
    return nullptr;
}

// Another process holding the lock a save takes (a write lock on the whole
// file, as an open-file-description lock) until release().
struct LockHolder
{
    // Stays at -1 if the pipes or the fork fail, and the destructor then has no process to wait
    // for.
    pid_t child = -1;
    // Write end of the `hold` pipe. Closing it is the signal to let go; -1 means there is nothing
    // left to close.
    int release_fd = -1;

    explicit LockHolder(const QString &path)
    {
        // `ready` carries one byte back from the child, 'y' or 'n'. `hold` never carries data: its
        // end of file is the message.
        int ready[2], hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        // Encoded before the fork because the child must not allocate memory.
        const QByteArray name = QFile::encodeName(path);
        child = ::fork();
        if (child == 0) {
            // Only system calls from here on: the parent's threads are not here.
            ::close(ready[0]);
            ::close(hold[1]);
            // Opened for writing too, as a write lock requires it.
            const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
            // The zeroes matter: start 0 with length 0 covers the file to its end however it
            // grows, and open-file-description locks require `l_pid` to be 0.
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            // Doesn't wait for a conflicting lock; that, like a failed open, answers 'n' at once.
            const char answer = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) != 1)
                ::_exit(1);
            char c;
            // Blocks until the parent closes its end. This works only because the child closed its
            // own copy of `hold[1]`; otherwise end of file would never come. Exiting then closes
            // `fd`, which drops the lock.
            while (::read(hold[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        release_fd = hold[1];
        char answer = 0;
        // Waits for the answer, so the lock is already held when the constructor returns. With the
        // parent's copy of `ready[1]` closed, a child that dies early gives 0 here instead of a
        // hang.
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(answer, 'y') << "the other process locked the file";
    }
    ~LockHolder()
    {
        // Must come before `waitpid`, which would otherwise wait for a child that is itself still
        // waiting for the pipe to close.
        release();
        if (child > 0) {
            int status = 0;
            EXPECT_EQ(::waitpid(child, &status, 0), child);
        }
    }
    // May be called repeatedly; later calls do nothing. It returns without waiting for the child,
    // so the lock goes a moment afterwards.
    void release()
    {
        if (release_fd >= 0)
            ::close(release_fd);
        release_fd = -1;
    }
};

class WaitingSaveTest : public SaveTest
{
protected:
    // Runs `save` while `step` is called every 20 ms, from inside the save's
    // wait, once the busy indicator says the save waits, until it returns
    // true. The indicator's text is kept in `shown`.
    void whileWaiting(LockHolder &lock, const std::function<void()> &save,
                      const std::function<bool(QWidget *indicator)> &step)
    {
        bool done = false;
        QElapsedTimer patience;
        patience.start();
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Lets a stuck save finish after 20 seconds. If `step` never returned true, `done` is
            // still false and the check after the save fails.
            if (patience.elapsed() > 20000)
                lock.release(); // never hang the suite
            QWidget *indicator = visibleIndicator();
            // Ticks go on between the final step and the save's return, and `done` keeps `step`
            // from running twice.
            if (done || !indicator)
                return;
            shown = indicator->findChild<QLabel *>(QLatin1String(BusyRunner::kTextName))->text();
            if (shown.startsWith(QLatin1String("Waiting")))
                done = step(indicator);
        });
        // Started before `save()`, which doesn't return until the wait is over; the ticks arrive
        // through the events handled during that wait.
        watch.start(20);
        save();
        EXPECT_TRUE(done) << "the indicator showed while the save waited";
        EXPECT_EQ(visibleIndicator(), nullptr);
    }

    QString shown;
};

// While another program holds the file's lock, a save waits behind the busy
// indicator and the window goes on painting; Cancel leaves the window open
// with its edits and writes nothing; once the lock goes, the save lands.
TEST_F(WaitingSaveTest, ItCanBeCancelledOrLandsWhenTheLockGoes)
{
    enum How { CtrlS, SaveAndExit, CloseAnsweredYes };
    const struct
    {
        const char *name;
        How how;
        bool cancel;
    } cases[] = {
        {"Ctrl+S, the lock goes", CtrlS, false},
        {"Ctrl+S, cancelled", CtrlS, true},
        {"Save and Exit, cancelled", SaveAndExit, true},
        {"the close question's Yes, cancelled", CloseAnsweredYes, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten for each case, as the first one leaves Damage=120 behind.
        writeBytes(config, exampleConfig());
        store.remember(config);
        start();
        click("ImageWeaponSettings");
        retype("meRocketDamage", QStringLiteral("120"));
        // Taken after the window has loaded and been edited, so only the save meets the lock. It's
        // destroyed at the end of each pass, ending that case's child.
        LockHolder lock(config);

        int paints = 0;
        struct PaintCounter : QObject
        {
            int *count;
            explicit PaintCounter(int *c) : count(c) {}
            bool eventFilter(QObject *, QEvent *event) override
            {
                // Sees paint events sent to the form itself, not to its child widgets, and returns
                // false so that they're still handled.
                if (event->type() == QEvent::Paint)
                    ++*count;
                return false;
            }
        } counter(&paints);
        form->installEventFilter(&counter);
        // -1 marks that no count has been taken yet.
        int paintsSeen = -1;
        const auto save = [&] {
            switch (c.how) {
            case CtrlS:
                press(Qt::Key_S, Qt::ControlModifier);
                break;
            case SaveAndExit:
                click("ButtonSave");
                break;
            case CloseAnsweredYes:
                // Queued before `close()`, because the question is asked while that call runs.
                log->answers = {true};
                form->close();
                break;
            }
        };
        whileWaiting(lock, save, [&](QWidget *indicator) {
            // The first call notes the count and requests a repaint; later calls hold back until
            // it moves. With 4 paints noted, the step acts only once `paints` reaches 5, proving
            // that the window painted during the wait.
            if (paintsSeen < 0) {
                paintsSeen = paints;
                form->update();
                return false;
            }
            if (paints == paintsSeen)
                return false; // not painted yet
            if (c.cancel)
                QTest::mouseClick(indicator->findChild<QPushButton *>(QLatin1String(BusyRunner::kCancelName)),
                                  Qt::LeftButton);
            else
                lock.release();
            return true;
        });
        form->removeEventFilter(&counter);

        EXPECT_TRUE(shown.contains(QLatin1String("Config.txt"))) << shown.toStdString();
        EXPECT_TRUE(log->errors.isEmpty()) << log->errors.join(u'\n').toStdString();
        // Holds for leaving as well: a cancelled Save and Exit or close keeps the window open.
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(get<QLineEdit>("meRocketDamage")->text(), "120");
        if (c.cancel) {
            EXPECT_EQ(readBytes(config), exampleConfig());
            EXPECT_EQ(status(), "The save was cancelled: nothing was written, and your changes are still in the window.");
        } else {
            EXPECT_EQ(saved("Rocket", "Damage"), "120");
            EXPECT_EQ(status(), "Saved 1 setting to " + QDir::toNativeSeparators(config));
        }
        form->hide(); // the next case starts its own window
    }
}

// The file changing on disk while a save waits is followed once the save is
// done: the save keeps the other program's value, and the window takes it.
TEST_F(WaitingSaveTest, AChangeOnDiskMeanwhileIsFollowedAfterTheSave)
{
    writeBytes(config, exampleConfig());
    store.remember(config);
    start();
    click("ImageWeaponSettings");
    retype("meRocketDamage", QStringLiteral("120"));
    LockHolder lock(config);
    // Invalid until started, so it also marks whether the file has been changed yet.
    QElapsedTimer since;
    whileWaiting(lock, [&] { press(Qt::Key_S, Qt::ControlModifier); }, [&](QWidget *) {
        if (!since.isValid()) {
            // Goes through despite the lock, which is advisory and doesn't stop plain writes.
            writeBytes(config, withKeyLine(exampleConfig(), "HookTime", "7"));
            since.start();
        }
        if (since.elapsed() < 2500) // time for the window to notice
            return false;
        lock.release();
        return true;
    });
    // Both values must be there: the save adds its own edit without putting the window's older
    // HookTime back over the 7.
    EXPECT_EQ(saved("Rocket", "Damage"), "120");
    EXPECT_EQ(saved("Grapple", "HookTime"), "7");
    // Polled for up to 5 seconds, since the window may take in the new value some time after the
    // save returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return get<QLineEdit>("meHookTime")->text() == "7"; }, 5000));
    EXPECT_EQ(get<QLineEdit>("meRocketDamage")->text(), "120");
    EXPECT_TRUE(log->errors.isEmpty()) << log->errors.join(u'\n').toStdString();
}
#endif

} // namespace
