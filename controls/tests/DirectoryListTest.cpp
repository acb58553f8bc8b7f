/*
 * Runs a folder list, and a drive box tied to it, against a real temporary folder tree. The list
 * answers requests asynchronously, so the tests ask through a helper that waits for the answer
 * signal, or click and then wait until the list is no longer waiting. To test slow folders, a
 * replacement reader is installed for the whole class; it holds back chosen paths until released
 * and is removed after each test. The reader runs on other threads, so the state it shares with
 * the test is guarded by a mutex and kept alive by shared pointers.
 */
#include "controls/DirectoryItemDelegate.h"
#include "controls/DirectoryList.h"
#include "controls/DriveBox.h"
#include "testsupport/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using forge::DirectoryList;
using forge::DriveBox;

namespace {

// Gives expected paths one spelling, without dots or doubled separators and with the platform's
// separators, so they can be compared as plain strings.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

struct Entry {
    QString text;
    int level;
};

// Copies text and level out of the items, so the result stays valid after the list refills itself
// and deletes them.
QList<Entry> entries(const DirectoryList &list)
{
    QList<Entry> result;
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem *item = list.item(i);
        result.append({item->text(), item->data(forge::DirectoryItemDelegate::kLevelRole).toInt()});
    }
    return result;
}

// A disk on which some folders do not answer until the test lets them (or,
// should the test hang on them, until its patience has run out). Every
// question is counted, and any asked on the interface thread noted.
struct HangingDisk
{
    // Guards the fields below once the reader is in use. The test fills the set of hung paths
    // before installing the reader, so that write needs no lock.
    std::mutex mutex;
    std::condition_variable opened;
    // Matched as exact strings, so the paths must be spelt the way the list hands them to the
    // reader.
    QStringList hung;
    bool released = false;
    bool onInterfaceThread = false;
    // Counts answers, not questions: a folder still held back is not in it.
    int finished = 0;

    // Call this on the interface thread, since the thread to compare with is captured here. The
    // returned function holds the shared pointer, so a reader still waiting on another thread
    // keeps the disk alive after the test has let go of it.
    DirectoryList::FolderReader reader(const std::shared_ptr<HangingDisk> &self)
    {
        return [self, ui = QThread::currentThread()](const QString &path) {
            {
                // The lock covers only the bookkeeping and the wait, and the wait gives it up
                // while sleeping. Other folders can therefore be read while one hangs.
                std::unique_lock<std::mutex> lock(self->mutex);
                self->onInterfaceThread = self->onInterfaceThread || QThread::currentThread() == ui;
                if (self->hung.contains(path))
                    self->opened.wait_for(lock, std::chrono::seconds(20), [&] { return self->released; });
            }
            // Held back or not, the answer is the real one from the disk, so a late answer is a
            // valid listing that the list has to turn down by itself.
            const auto answer = DirectoryList::systemFolderReader()(path);
            const std::lock_guard<std::mutex> lock(self->mutex);
            // Counted just before returning, so the count can rise a moment before the list
            // receives the answer.
            ++self->finished;
            return answer;
        };
    }
    void release()
    {
        // Setting the flag under the lock keeps a reader from missing the wake-up between testing
        // the flag and falling asleep. The flag stays set, so later questions no longer wait.
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
        opened.notify_all();
    }
    int done()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return finished;
    }
};

// Asks the list for a folder and waits for the answer: whether it opened.
bool go(DirectoryList &list, const QString &path)
{
    // The spy must exist before the request, or an answer given during the call itself would be
    // missed.
    QSignalSpy answered(&list, &DirectoryList::answered);
    list.requestDirectory(path);
    // wait() reacts only to signals that arrive after it starts, so an answer that is already
    // there has to be checked for first; otherwise the full 5 seconds would pass and the call
    // would fail.
    if (answered.isEmpty() && !answered.wait(5000)) {
        ADD_FAILURE() << "no answer for " << path.toStdString();
        return false;
    }
    EXPECT_EQ(answered.size(), 1);
    // The answer carries the path as it was asked for, not its cleaned form, so a caller can match
    // it to its request.
    EXPECT_EQ(answered.first().at(0).toString(), path);
    return answered.first().at(1).toBool();
}

// Waits until the list has its answer (after a click or a key).
void settle(const DirectoryList &list)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list.isWaiting(); }, 5000));
}

// What the platform sends for a double click: press, release, press with a
// double-click event, release.
void doubleClick(QWidget *widget, QPoint pos)
{
    // The position is in the widget's own coordinates. For a list, pass the viewport, since that
    // is where item views take their mouse events.
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QTest::mousePress(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

// A folder with subfolders of mixed case, a file and a hidden folder.
class DirectoryListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // Only a name so far; the folder itself appears with the first mkpath below, which also
        // creates missing parents.
        base = QDir::cleanPath(temp.path() + QStringLiteral("/base"));
        QDir dir(temp.path());
        for (const char *sub : {"base/beta", "base/Alpha/inner", "base/gamma", "base/.hidden"})
            ASSERT_TRUE(dir.mkpath(QString::fromLatin1(sub)));
        QFile file(base + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void TearDown() override
    {
        // Frees readers that still hang, which would otherwise sit out their 20 seconds. The
        // reader belongs to the class and not to one list, so it is taken away before the next
        // test.
        disk->release();
        DirectoryList::setFolderReader(nullptr);
    }

    QPoint centreOf(DirectoryList &list, const QString &text)
    {
        // A missing or repeated text fails the test without stopping it: a missing one yields the
        // point (0, 0), a repeated one its first match. The result is in viewport coordinates.
        const QList<QListWidgetItem *> found = list.findItems(text, Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << text.toStdString();
        return found.isEmpty() ? QPoint() : list.visualItemRect(found.first()).center();
    }

    QTemporaryDir temp;
    QString base;
    // Shared, because reader threads can outlast the fixture.
    std::shared_ptr<HangingDisk> disk = std::make_shared<HangingDisk>();
};

TEST_F(DirectoryListTest, ShowsAncestorsThenSortedSubfolders)
{
    DirectoryList list;
    EXPECT_EQ(list.directory(), native(QDir::currentPath()));

    ASSERT_TRUE(go(list, base));
    EXPECT_EQ(list.directory(), native(base));
    const QList<Entry> shown = entries(list);

    QStringList ancestors;
    // Walks up from the folder to the root, putting each name in front. The root has no name of
    // its own, so its full path stands for it. For /tmp/x/base the result is "/", "tmp", "x",
    // "base".
    for (QDir d(base);; ) {
        ancestors.prepend(d.isRoot() ? native(d.absolutePath()) : d.dirName());
        if (d.isRoot() || !d.cdUp())
            break;
    }
    // Three more rows than ancestors: the file and the hidden folder are left out.
    ASSERT_EQ(shown.size(), ancestors.size() + 3);
    for (int i = 0; i < ancestors.size(); ++i) {
        EXPECT_EQ(shown.at(i).text, ancestors.at(i));
        EXPECT_EQ(shown.at(i).level, i) << "each ancestor one step further in";
    }
    // For /tmp/x/base this is 4: rows 0 to 3 are the path, with base itself in row 3, and the
    // subfolders start at row 4, all with level 4.
    const int depth = int(ancestors.size());
    EXPECT_EQ(shown.at(depth).text, QStringLiteral("Alpha"));
    EXPECT_EQ(shown.at(depth + 1).text, QStringLiteral("beta"));
    EXPECT_EQ(shown.at(depth + 2).text, QStringLiteral("gamma"));
    for (int i = depth; i < shown.size(); ++i)
        EXPECT_EQ(shown.at(i).level, depth);
    EXPECT_EQ(list.currentRow(), depth - 1) << "the current directory is the current entry";
    EXPECT_EQ(list.currentItem()->data(DirectoryList::kPathRole).toString(), native(base));

    // Entries further in are drawn further right.
    list.resize(400, 30 * list.count());
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QImage image = list.viewport()->grab().toImage();
    const QColor background = list.viewport()->palette().color(QPalette::Base);
    // Scans column by column from the left and returns the first x where a pixel differs from the
    // background, or -1 for a blank row.
    const auto leftmostInk = [&](int row) {
        const QRect r = list.visualItemRect(list.item(row));
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (image.pixelColor(x, y) != background)
                    return x;
        return -1;
    };
    const int rootInk = leftmostInk(0);
    ASSERT_GE(rootInk, 0);
    // Taking off the root's own offset removes the margin that the rows share, leaving only the
    // indent: four steps for a depth of 4.
    EXPECT_EQ(leftmostInk(depth) - rootInk, depth * forge::DirectoryItemDelegate::kIndent);
}

TEST_F(DirectoryListTest, SetDirectoryTakesOnlyDirectoriesThatOpen)
{
    DirectoryList list;
    ASSERT_TRUE(go(list, base));
    QSignalSpy changed(&list, &DirectoryList::directoryChanged);

    // Each case starts from the folder the one before it left, so their order matters.
    struct Case {
        const char *name;
        QString path;
        bool result;
        QString after;
    };
    const QString alpha = native(base + QStringLiteral("/Alpha"));
    const Case cases[] = {
        {"empty text", QString(), true, native(base)},
        {"the current directory", native(base), true, native(base)},
        {"the same, spelt otherwise", base + QStringLiteral("/./beta/../"), true, native(base)},
        {"missing", base + QStringLiteral("/missing"), false, native(base)},
        {"a file", base + QStringLiteral("/notes.txt"), false, native(base)},
        {"absolute", base + QStringLiteral("/gamma"), true, native(base + QStringLiteral("/gamma"))},
        // Relative paths start from the program's folder, not from the list's.
        {"relative", QStringLiteral("Alpha"), true, alpha},
        {"elsewhere", base + QStringLiteral("/beta"), true, native(base + QStringLiteral("/beta"))},
        {"relative, from elsewhere", QStringLiteral("Alpha"), true, alpha},
        {"up", QStringLiteral(".."), true, native(temp.path())},
        {"back", base, true, native(base)},
    };
    const QString programFolder = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back after the loop. It makes
    // "Alpha" mean base/Alpha even while the list shows beta.
    ASSERT_TRUE(QDir::setCurrent(base));
    int expectedSignals = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A signal is expected only if the folder really changes, whatever the answer was. Of the
        // eleven cases six move the list; the first five leave it at base, three of them with a
        // successful answer.
        const QString before = list.directory();
        EXPECT_EQ(go(list, c.path), c.result);
        EXPECT_EQ(list.directory(), c.after);
        if (c.after != before)
            ++expectedSignals;
        EXPECT_EQ(changed.count(), expectedSignals);
    }
    QDir::setCurrent(programFolder);

    // A folder that cannot be read (root reads everything: nothing to check).
    const QString locked = base + QStringLiteral("/beta");
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    // Tests the effect and not the call, as some users and platforms can still read the folder
    // afterwards.
    if (!QFileInfo(locked).isReadable()) {
        EXPECT_FALSE(go(list, locked));
        EXPECT_EQ(list.directory(), native(base));
    }
    // Restores access so that the folder can be listed and removed again.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner);
}

// Folders are asked off the interface thread; while one hangs the list keeps
// what it shows and answers newer requests, and the hanging folder's answer,
// when it comes at last, changes nothing, even for a list that is gone.
TEST_F(DirectoryListTest, AHangingFolderHoldsUpNothingAndItsLateAnswerIsDropped)
{
    const QString beta = native(base + QStringLiteral("/beta"));
    const QString alpha = native(base + QStringLiteral("/Alpha"));
    const QString gamma = native(base + QStringLiteral("/gamma"));
    // Must come before the reader is installed, as readers look at this list from other threads.
    disk->hung = {beta, alpha};
    DirectoryList::setFolderReader(disk->reader(disk));

    auto gone = std::make_unique<DirectoryList>();
    gone->requestDirectory(alpha);
    // The list is destroyed while its request still hangs, so that answer will later find no
    // receiver.
    gone.reset();

    DirectoryList list;
    ASSERT_TRUE(go(list, base));
    const QList<Entry> before = entries(list);
    QSignalSpy answered(&list, &DirectoryList::answered);
    QSignalSpy changed(&list, &DirectoryList::directoryChanged);
    list.requestDirectory(beta);
    // Runs the event loop for a while, giving a wrong early answer the chance to show up.
    QTest::qWait(100);
    EXPECT_TRUE(list.isWaiting());
    EXPECT_TRUE(answered.isEmpty());
    EXPECT_EQ(list.directory(), native(base));
    EXPECT_EQ(entries(list).size(), before.size());

    ASSERT_TRUE(go(list, gamma));
    EXPECT_EQ(list.directory(), gamma);
    EXPECT_FALSE(list.isWaiting());

    // Taken before the release, when Alpha and beta are both still held back; their two answers
    // make up the + 2 below.
    const int asked = disk->done();
    disk->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return disk->done() == asked + 2; }, 5000));
    // The count rises before the answers reach the interface thread, so they get time to arrive
    // and be dropped.
    QTest::qWait(50);
    EXPECT_EQ(list.directory(), gamma);
    // This spy was set up before beta was requested and also sees the request for gamma, whose
    // answer is the one counted.
    EXPECT_EQ(answered.size(), 1) << "only the newer request is answered";
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(disk->onInterfaceThread);
}

TEST_F(DirectoryListTest, DoubleClickOrEnterOpensAnEntry)
{
    DirectoryList list;
    ASSERT_TRUE(go(list, base));
    // Two spare rows keep the entries in view, since a click needs its target inside the viewport.
    list.resize(300, 30 * (list.count() + 2));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QSignalSpy changed(&list, &DirectoryList::directoryChanged);
    doubleClick(list.viewport(), centreOf(list, QStringLiteral("Alpha")));
    settle(list);
    EXPECT_EQ(list.directory(), native(base + QStringLiteral("/Alpha")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(list.item(list.count() - 1)->text(), QStringLiteral("inner"));

    // Back up through an ancestor entry.
    doubleClick(list.viewport(), centreOf(list, QStringLiteral("base")));
    settle(list);
    EXPECT_EQ(list.directory(), native(base));
    EXPECT_EQ(changed.count(), 2);

    list.setFocus();
    QTest::keyClick(&list, Qt::Key_End); // gamma, the last subfolder
    QTest::keyClick(&list, Qt::Key_Return);
    settle(list);
    EXPECT_EQ(list.directory(), native(base + QStringLiteral("/gamma")));
    EXPECT_EQ(changed.count(), 3);

    // A folder removed since it was listed drops out; nothing else changes.
    ASSERT_TRUE(go(list, base));
    // Removed behind the list's back, so the entry is still shown and can be clicked.
    ASSERT_TRUE(QDir(base + QStringLiteral("/beta")).removeRecursively());
    doubleClick(list.viewport(), centreOf(list, QStringLiteral("beta")));
    settle(list);
    EXPECT_EQ(list.directory(), native(base));
    EXPECT_TRUE(list.findItems(QStringLiteral("beta"), Qt::MatchExactly).isEmpty());
}

TEST_F(DirectoryListTest, DriveBoxFollowsTheListAndSendsItToAVolumeRoot)
{
    DirectoryList list;
    ASSERT_TRUE(go(list, base));
    DriveBox drives;
    // The volumes are asked on threads of their own and enter as they answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return drives.count() > 0 && drives.findData(native(QStorageInfo(base).rootPath()),
                                                                                      DriveBox::kRootRole) >= 0; }, 5000));
    for (int i = 0; i < drives.count(); ++i)
        EXPECT_TRUE(drives.itemText(i).startsWith(drives.itemData(i, DriveBox::kRootRole).toString()));

    // Linked only after that volume has entered, so the box can select it at once.
    drives.setDirectoryList(&list);
    const QString volume = native(QStorageInfo(base).rootPath());
    EXPECT_EQ(drives.currentData(DriveBox::kRootRole).toString(), volume);

    // The list moves, the box follows.
    ASSERT_TRUE(go(list, base + QStringLiteral("/Alpha")));
    EXPECT_EQ(drives.currentData(DriveBox::kRootRole).toString(), volume);
    ASSERT_TRUE(go(list, volume));
    EXPECT_EQ(drives.currentData(DriveBox::kRootRole).toString(), volume);
    // Moves away from the root again, so that picking the volume below has a visible effect.
    ASSERT_TRUE(go(list, base));

    // The user picks the volume from the open list: the list goes to its root.
    drives.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&drives));
    drives.setFocus();
    QTest::keyClick(&drives, Qt::Key_F4);
    ASSERT_TRUE(drives.view()->isVisible());
    // Return takes the highlighted entry, which is the volume already selected. Picking it again
    // does not change the current index, yet the list must still go to the root, so the box cannot
    // rely on index changes alone.
    QTest::keyClick(drives.view(), Qt::Key_Return);
    settle(list);
    EXPECT_EQ(list.directory(), volume);
    EXPECT_EQ(drives.currentData(DriveBox::kRootRole).toString(), volume);
}

} // namespace
