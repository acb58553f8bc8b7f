// Reading a file whole with its identity, and the outcomes of a save: what
// is written, what is left alone, and what a save tidies up.

#include "TestFiles.h"
#include "os/AppError.h"
#include "os/FileTransaction.h"
#include "os/SystemCalls.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "os/tests/PosixPaths.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace forge;
using namespace forge::test;

namespace {

FileContent readOk(const QString &path)
{
    FileContent content;
    QString error;
    EXPECT_TRUE(readWholeFile(path, &content, &error)) << error.toStdString();
    return content;
}

FileUpdate setKey(const QByteArray &key, const QByteArray &value)
{
    return [=](const FileContent &c) { return std::optional(withKeyLine(c.bytes, key, value)); };
}

class FileTransactionTest : public testing::Test
{
protected:
    void TearDown() override { sys::setFaultHook({}); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QStringList entries() const
    {
        QStringList names = folderEntries(m_dir.path());
        names.sort();
        return names;
    }

    QTemporaryDir m_dir;
};

TEST_F(FileTransactionTest, AReadShowsItsBytesAsTheyArriveAndStartsAgainWhenTheFileChanges)
{
    const QByteArray first(600 * 1024, 'a');
    writeBytes(path("Config.txt"), first);
    // The file grows during the first read: the read starts again.
    bool grown = false;
    sys::setFaultHook([&](sys::Call call) -> std::optional<sys::Fault> {
        if (call == sys::Call::Read && !grown) {
            grown = true;
            QFile f(path("Config.txt"));
            EXPECT_TRUE(f.open(QIODevice::Append) && f.write("tail\n") == 5);
        }
        return std::nullopt;
    });
    std::vector<qsizetype> seen;
    QByteArray last;
    FileContent content;
    QString error;
    ASSERT_TRUE(readWholeFile(path("Config.txt"), &content, &error, MaxConfigFileSize,
                              [&](const char *data, qsizetype filled, qsizetype) {
                                  seen.push_back(filled);
                                  last = QByteArray(data, filled);
                              }))
        << error.toStdString();
    EXPECT_EQ(content.bytes, first + "tail\n");
    EXPECT_EQ(last, content.bytes);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    const auto again = std::find(seen.begin() + 1, seen.end(), 0);
    ASSERT_NE(again, seen.end()) << "the read after the change starts from 0";
    EXPECT_TRUE(std::is_sorted(again, seen.end()));
    EXPECT_GT(std::count_if(again, seen.end(), [](qsizetype n) { return n > 0; }), 1) << "a stretch at a time";
}

TEST_F(FileTransactionTest, ReadTellsAMissingFileFromAnUnreadableOne)
{
    writeBytes(path("Config.txt"), "k=v\n");
    ASSERT_EQ(::symlink("nowhere.txt", native(path("dangling.txt")).constData()), 0);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder"));
    ASSERT_EQ(::mkfifo(native(path("fifo")).constData(), 0644), 0);

    const FileContent file = readOk(path("Config.txt"));
    const struct stat st = statOf(path("Config.txt"));
    EXPECT_EQ(file.bytes, "k=v\n");
    EXPECT_TRUE(file.identity.exists);
    EXPECT_EQ(file.identity.inode, quint64(st.st_ino));
    EXPECT_EQ(file.identity.size, 4);

    // Missing: only what the system reports as ENOENT.
    for (const char *missing : {"missing.txt", "dangling.txt"}) {
        SCOPED_TRACE(missing);
        const FileContent content = readOk(path(missing));
        EXPECT_FALSE(content.identity.exists);
        EXPECT_TRUE(content.bytes.isEmpty());
    }

    // Errors: anything else, and never read as an empty file. A FIFO without
    // a writer would block a reader that opened it: it is never opened.
    struct Case
    {
        const char *name;
        QString path;
        qint64 maxSize;
        std::optional<sys::Fault> statFault;
    };
    const Case failing[] = {
        {"folder", path("folder"), MaxConfigFileSize, {}},
        {"FIFO", path("fifo"), MaxConfigFileSize, {}},
        {"path through a file", path("Config.txt/x"), MaxConfigFileSize, {}},
        {"larger than allowed", path("Config.txt"), 3, {}},
        {"input/output error", path("Config.txt"), MaxConfigFileSize, sys::Fault{sys::Fault::Fail, EIO}},
        {"stale network file handle", path("Config.txt"), MaxConfigFileSize, sys::Fault{sys::Fault::Fail, ESTALE}},
    };
    for (const Case &c : failing) {
        SCOPED_TRACE(c.name);
        sys::setFaultHook([&](sys::Call call) { return call == sys::Call::Stat ? c.statFault : std::nullopt; });
        FileContent content;
        QString error;
        EXPECT_FALSE(readWholeFile(c.path, &content, &error, c.maxSize));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(content.bytes.isEmpty());
        sys::setFaultHook({});
    }
}

// A folder is opened in one call only when no name on its path is a link;
// a link on the way, or a system that refuses the call, leaves it to the
// walk that checks each link's owner.
TEST_F(FileTransactionTest, AFolderIsOpenedInOneCallOnlyWithoutLinksOnTheWay)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("real/inner"));
    ASSERT_EQ(::symlink("real", native(path("via")).constData()), 0);
    const int plain = sys::openFolderWithoutLinks(AT_FDCWD, native(path("real/inner")).constData());
    if (plain < 0 && errno == ENOSYS)
        GTEST_SKIP() << "the system cannot open a folder in one call";
    ASSERT_GE(plain, 0);
    ::close(plain);
    errno = 0;
    EXPECT_EQ(sys::openFolderWithoutLinks(AT_FDCWD, native(path("via/inner")).constData()), -1);
    EXPECT_EQ(errno, ELOOP);

    // The walk takes over whatever the one call says.
    for (const int refusal : {0, ENOSYS, EINVAL, EPERM}) {
        for (const char *folder : {"real/inner", "via/inner"}) {
            SCOPED_TRACE(std::string(folder) + ", the one call failing with errno " + std::to_string(refusal));
            writeBytes(path("real/inner/Config.txt"), "k=v\n");
            bool first = true;
            sys::setFaultHook([&](sys::Call call) -> std::optional<sys::Fault> {
                if (call != sys::Call::Open || !std::exchange(first, false) || refusal == 0)
                    return std::nullopt;
                return sys::Fault{sys::Fault::Fail, refusal};
            });
            const QString file = path(QString::fromLatin1(folder) + "/Config.txt");
            EXPECT_EQ(readOk(file).bytes, "k=v\n");
            QString error;
            EXPECT_EQ(updateFile(file, setKey("k", folder), &error), UpdateResult::Written) << error.toStdString();
            sys::setFaultHook({});
            EXPECT_EQ(readBytes(path("real/inner/Config.txt")), "k=" + QByteArray(folder) + "\n");
        }
    }
}

TEST_F(FileTransactionTest, IdentityChangesWithEveryEdit)
{
    const QString p = path("Config.txt");
    writeBytes(p, "k=v\n");
    const FileIdentity first = readOk(p).identity;
    EXPECT_EQ(readOk(p).identity, first);

    // An editor's save of the same bytes: a new file renamed over the old.
    writeBytes(path("edit.tmp"), "k=v\n");
    ASSERT_EQ(::rename(native(path("edit.tmp")).constData(), native(p).constData()), 0);
    const FileIdentity renamed = readOk(p).identity;
    EXPECT_NE(renamed, first);

    QFile append(p);
    ASSERT_TRUE(append.open(QIODevice::Append));
    append.write("x=1\n");
    append.close();
    EXPECT_NE(readOk(p).identity, renamed);
}

TEST_F(FileTransactionTest, SaveCreatesChangesOrLeavesTheFile)
{
    const QString p = path("Config.txt");

    // A missing file is created, with the mode a new file gets.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    bool sawMissing = false;
    QString error;
    ASSERT_EQ(updateFile(p, [&](const FileContent &c) {
        sawMissing = !c.identity.exists && c.bytes.isEmpty();
        return std::optional<QByteArray>("k=1\n");
    }, &error), UpdateResult::Written) << error.toStdString();
    EXPECT_TRUE(sawMissing);
    EXPECT_EQ(readBytes(p), "k=1\n");
    EXPECT_EQ(statOf(p).st_mode & 0777, 0666 & ~mask);

    // Nothing to change, or the same bytes: the file is not touched.
    const FileIdentity before = readOk(p).identity;
    QByteArray seen;
    EXPECT_EQ(updateFile(p, [&](const FileContent &c) {
        seen = c.bytes;
        return std::optional<QByteArray>();
    }), UpdateResult::Unchanged);
    EXPECT_EQ(seen, "k=1\n");
    EXPECT_EQ(updateFile(p, setKey("k", "1")), UpdateResult::Unchanged);
    EXPECT_EQ(readOk(p).identity, before);

    // A change.
    EXPECT_EQ(updateFile(p, setKey("k", "2"), &error), UpdateResult::Written) << error.toStdString();
    EXPECT_EQ(readBytes(p), "k=2\n");

    // An update that throws aborts the save; the exception reaches the caller.
    EXPECT_THROW(updateFile(p, [](const FileContent &) -> std::optional<QByteArray> {
        throw AppError(QStringLiteral("The value cannot be written."));
    }), AppError);
    EXPECT_EQ(readBytes(p), "k=2\n");
    EXPECT_EQ(entries(), QStringList{"Config.txt"});
}

TEST_F(FileTransactionTest, SaveRefusesWhatIsNotAFile)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder"));
    ASSERT_EQ(::mkfifo(native(path("fifo")).constData(), 0644), 0);
    writeBytes(path("plain"), "k=v\n");
    for (const QString &target : {path("folder"), path("fifo"), path("absent/Config.txt"), path("plain/Config.txt"),
                                  path("folder/")}) {
        SCOPED_TRACE(target.toStdString());
        QString error;
        EXPECT_EQ(updateFile(target, setKey("k", "x"), &error), UpdateResult::Failed);
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(entries(), (QStringList{"fifo", "folder", "plain"}));
    EXPECT_TRUE(folderEntries(path("folder")).isEmpty());
}

TEST_F(FileTransactionTest, StaleTemporaryFilesAreRemovedLiveOnesKept)
{
    const QString p = path("Config.txt");
    writeBytes(p, "k=v\n");
    const QStringList planted = {
        ".Config.txt.forgebench-a1B2c3", // left by a crash: removed
        ".Config.txt.forgebench-Live42", // a save in progress (locked): kept
        ".Config.txt.forgebench-abc",    // not a name a save makes: kept
        ".Other.txt.forgebench-a1B2c3",  // another file's: kept
    };
    for (const QString &name : planted)
        writeBytes(path(name), "partial");
    const int live = ::open(native(path(planted[1])).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    QString error;
    ASSERT_EQ(updateFile(p, setKey("k", "w"), &error), UpdateResult::Written) << error.toStdString();
    ::close(live);
    QStringList expected = {planted[1], planted[2], planted[3], "Config.txt"};
    expected.sort();
    EXPECT_EQ(entries(), expected);
}

// A save waiting for another's lock says so, from its own thread, and gives
// up when cancelled, writing nothing; once the lock is gone, it lands.
TEST_F(FileTransactionTest, AWaitingSaveReportsItAndCanBeCancelled)
{
    const QString p = path("Config.txt");
    writeBytes(p, "k=v\n");
    // A save's lock: an open-file-description lock on a descriptor open
    // for writing.
    const int holder = ::open(native(p).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);

    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "lock released");
        std::atomic<bool> cancelled = false;
        std::promise<QString> waiting;
        UpdateOptions options;
        options.cancel = &cancelled;
        options.waiting = [&](const QString &why) { waiting.set_value(why); };
        QString error;
        auto save = std::async(std::launch::async, [&] { return updateFile(p, setKey("k", "w"), &error, options); });
        const QString why = waiting.get_future().get();
        EXPECT_TRUE(why.contains(QLatin1String("Config.txt"))) << why.toStdString();
        if (cancel)
            cancelled = true;
        else
            ::close(holder);
        const UpdateResult result = save.get();
        EXPECT_EQ(result, cancel ? UpdateResult::Failed : UpdateResult::Written);
        EXPECT_EQ(readBytes(p), cancel ? QByteArray("k=v\n") : QByteArray("k=w\n"));
        if (cancel) {
            EXPECT_TRUE(error.contains(QLatin1String("cancelled"))) << error.toStdString();
        }
    }
}

// A file mounted on its name (a container's bind-mounted Config.txt) cannot
// be swapped (EBUSY): it is written in place instead.
TEST_F(FileTransactionTest, AFileThatCannotBeMovedIsWrittenInPlace)
{
    const QString p = path("Config.txt");
    writeBytes(p, "k=v\n");
    const ino_t before = statOf(p).st_ino;
    sys::setFaultHook([](sys::Call call) -> std::optional<sys::Fault> {
        if (call == sys::Call::Exchange || call == sys::Call::Rename)
            return sys::Fault{sys::Fault::Fail, EBUSY};
        return std::nullopt;
    });
    QString error;
    const UpdateResult result = updateFile(p, setKey("k", "w"), &error);
    sys::setFaultHook({});
    EXPECT_EQ(result, UpdateResult::Written) << error.toStdString();
    EXPECT_EQ(readBytes(p), "k=w\n");
    EXPECT_EQ(statOf(p).st_ino, before);
    EXPECT_EQ(entries(), QStringList{"Config.txt"});
}


// Where names cannot be exchanged (NFS), the file is still checked after the
// rename: another program's change made just before it (an append here) is
// seen, put back, and the save merged again. Without hard links the check
// before the rename is all there is.
TEST_F(FileTransactionTest, WithoutExchangeAChangeJustBeforeTheRenameIsKept)
{
    const struct
    {
        const char *name;
        bool hardLinks;
        QByteArray expected;
    } cases[] = {
        {"hard links", true, "k=w\nadded=1\n"},
        {"no hard links", false, "k=w\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path("Config.txt");
        writeBytes(p, "k=v\n");
        bool appended = false;
        sys::setFaultHook([&](sys::Call call) -> std::optional<sys::Fault> {
            if (call == sys::Call::Exchange)
                return sys::Fault{sys::Fault::Fail, EINVAL};
            if (call == sys::Call::Link && !c.hardLinks)
                return sys::Fault{sys::Fault::Fail, EPERM};
            if (call == sys::Call::Rename && !appended) {
                appended = true;
                QFile file(p);
                EXPECT_TRUE(file.open(QIODevice::Append));
                file.write("added=1\n");
            }
            return std::nullopt;
        });
        QString error;
        const UpdateResult result = updateFile(p, setKey("k", "w"), &error);
        sys::setFaultHook({});
        EXPECT_TRUE(appended);
        EXPECT_EQ(result, UpdateResult::Written) << error.toStdString();
        EXPECT_EQ(readBytes(p), c.expected);
        EXPECT_EQ(entries(), QStringList{"Config.txt"});
    }
}

} // namespace
