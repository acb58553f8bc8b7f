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
#include <gtest/gtest.h>

using forge::DirectoryList;
using forge::DriveBox;

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

struct Entry {
    QString text;
    int level;
};

QList<Entry> entries(const DirectoryList &list)
{
    QList<Entry> result;
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem *item = list.item(i);
        result.append({item->text(), item->data(forge::DirectoryItemDelegate::kLevelRole).toInt()});
    }
    return result;
}

// What the platform sends for a double click: press, release, press with a
// double-click event, release.
void doubleClick(QWidget *widget, QPoint pos)
{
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
        base = QDir::cleanPath(temp.path() + QStringLiteral("/base"));
        QDir dir(temp.path());
        for (const char *sub : {"base/beta", "base/Alpha/inner", "base/gamma", "base/.hidden"})
            ASSERT_TRUE(dir.mkpath(QString::fromLatin1(sub)));
        QFile file(base + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QPoint centreOf(DirectoryList &list, const QString &text)
    {
        const QList<QListWidgetItem *> found = list.findItems(text, Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << text.toStdString();
        return found.isEmpty() ? QPoint() : list.visualItemRect(found.first()).center();
    }

    QTemporaryDir temp;
    QString base;
};

TEST_F(DirectoryListTest, ShowsAncestorsThenSortedSubfolders)
{
    DirectoryList list;
    EXPECT_EQ(list.directory(), native(QDir::currentPath()));

    ASSERT_TRUE(list.setDirectory(base));
    EXPECT_EQ(list.directory(), native(base));
    const QList<Entry> shown = entries(list);

    QStringList ancestors;
    for (QDir d(base);; ) {
        ancestors.prepend(d.isRoot() ? native(d.absolutePath()) : d.dirName());
        if (d.isRoot() || !d.cdUp())
            break;
    }
    ASSERT_EQ(shown.size(), ancestors.size() + 3);
    for (int i = 0; i < ancestors.size(); ++i) {
        EXPECT_EQ(shown.at(i).text, ancestors.at(i));
        EXPECT_EQ(shown.at(i).level, i) << "each ancestor one step further in";
    }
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
    EXPECT_EQ(leftmostInk(depth) - rootInk, depth * forge::DirectoryItemDelegate::kIndent);
}

TEST_F(DirectoryListTest, SetDirectoryTakesOnlyDirectoriesThatOpen)
{
    DirectoryList list;
    ASSERT_TRUE(list.setDirectory(base));
    QSignalSpy changed(&list, &DirectoryList::directoryChanged);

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
    ASSERT_TRUE(QDir::setCurrent(base));
    int expectedSignals = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = list.directory();
        EXPECT_EQ(list.setDirectory(c.path), c.result);
        EXPECT_EQ(list.directory(), c.after);
        if (c.after != before)
            ++expectedSignals;
        EXPECT_EQ(changed.count(), expectedSignals);
    }
    QDir::setCurrent(programFolder);

    // A folder that cannot be read (root reads everything: nothing to check).
    const QString locked = base + QStringLiteral("/beta");
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    if (!QFileInfo(locked).isReadable()) {
        EXPECT_FALSE(list.setDirectory(locked));
        EXPECT_EQ(list.directory(), native(base));
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner);
}

TEST_F(DirectoryListTest, DoubleClickOrEnterOpensAnEntry)
{
    DirectoryList list;
    ASSERT_TRUE(list.setDirectory(base));
    list.resize(300, 30 * (list.count() + 2));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QSignalSpy changed(&list, &DirectoryList::directoryChanged);
    doubleClick(list.viewport(), centreOf(list, QStringLiteral("Alpha")));
    EXPECT_EQ(list.directory(), native(base + QStringLiteral("/Alpha")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(list.item(list.count() - 1)->text(), QStringLiteral("inner"));

    // Back up through an ancestor entry.
    doubleClick(list.viewport(), centreOf(list, QStringLiteral("base")));
    EXPECT_EQ(list.directory(), native(base));
    EXPECT_EQ(changed.count(), 2);

    list.setFocus();
    QTest::keyClick(&list, Qt::Key_End); // gamma, the last subfolder
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(list.directory(), native(base + QStringLiteral("/gamma")));
    EXPECT_EQ(changed.count(), 3);

    // A folder removed since it was listed drops out; nothing else changes.
    ASSERT_TRUE(list.setDirectory(base));
    ASSERT_TRUE(QDir(base + QStringLiteral("/beta")).removeRecursively());
    doubleClick(list.viewport(), centreOf(list, QStringLiteral("beta")));
    EXPECT_EQ(list.directory(), native(base));
    EXPECT_TRUE(list.findItems(QStringLiteral("beta"), Qt::MatchExactly).isEmpty());
}

TEST_F(DirectoryListTest, DriveBoxFollowsTheListAndSendsItToAVolumeRoot)
{
    DirectoryList list;
    ASSERT_TRUE(list.setDirectory(base));
    DriveBox drives;
    // The volumes are asked on threads of their own and enter as they answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return drives.count() > 0 && drives.findData(native(QStorageInfo(base).rootPath()),
                                                                                      DriveBox::kRootRole) >= 0; }, 5000));
    for (int i = 0; i < drives.count(); ++i)
        EXPECT_TRUE(drives.itemText(i).startsWith(drives.itemData(i, DriveBox::kRootRole).toString()));

    drives.setDirectoryList(&list);
    const QString volume = native(QStorageInfo(base).rootPath());
    EXPECT_EQ(drives.currentData(DriveBox::kRootRole).toString(), volume);

    // The list moves, the box follows.
    ASSERT_TRUE(list.setDirectory(base + QStringLiteral("/Alpha")));
    EXPECT_EQ(drives.currentData(DriveBox::kRootRole).toString(), volume);
    ASSERT_TRUE(list.setDirectory(volume));
    EXPECT_EQ(drives.currentData(DriveBox::kRootRole).toString(), volume);
    ASSERT_TRUE(list.setDirectory(base));

    // The user picks the volume from the open list: the list goes to its root.
    drives.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&drives));
    drives.setFocus();
    QTest::keyClick(&drives, Qt::Key_F4);
    ASSERT_TRUE(drives.view()->isVisible());
    QTest::keyClick(drives.view(), Qt::Key_Return);
    EXPECT_EQ(list.directory(), volume);
    EXPECT_EQ(drives.currentData(DriveBox::kRootRole).toString(), volume);
}

} // namespace
