/*
 * Checks ProfileFile saves when permissions, ownership or disk space stand in the way: a refused
 * save must give a reason and leave the old bytes, and a permitted one must keep the mode. Checks
 * that need another user or a resource limit run through asNormalUser or runInChild as functions
 * that return an empty string on success and a description otherwise. The files are prepared
 * before such a check, and their bytes and mode are compared after it.
 */
#include "TestFiles.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include "ChildCheck.h"
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace forge;
using forge::test::readBytes;
using forge::test::writeBytes;
using namespace forge::test;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    // The mask keeps the set-ID and sticky bits along with the permissions; a failed stat gives
    // mode_t(-1), which no masked mode can equal.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

bool chmodPath(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A temporary folder every user may enter and write in, as /tmp is.
class PermissionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // QTemporaryDir creates its folder for the owner alone, so without this another user could
        // not reach the files.
        ASSERT_TRUE(chmodPath(m_dir.path(), 0777));
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir{QStringLiteral("/tmp/forgebench-XXXXXX")};
};

const QByteArray kBefore = "; keep me\n[S]\nk=old\n";

TEST_F(PermissionTest, UnreadableFileIsNotReplaced)
{
    const QString p = path("Config.txt");
    writeBytes(p, kBefore);
    // Write bits stay set, so the refusal must come from the missing read permission and not from
    // the rule about files without write bits.
    ASSERT_TRUE(chmodPath(p, 0222));
    EXPECT_CHECK(asNormalUser([&]() -> std::string {
        if (::access(QFile::encodeName(m_dir.path()).constData(), W_OK | X_OK) != 0)
            return SkipPrefix + "the temporary folder is not open to everyone";
        ProfileFile file(p);
        if (!file.read().bytes().isEmpty())
            return "an unreadable file read as non-empty";
        QString error;
        // The unreadable file has just read as empty; a save built on that empty text would wipe
        // out the other lines, so it has to fail.
        if (file.writeValue("S", "k", "new", &error))
            return "an unreadable file was replaced";
        if (error.isEmpty())
            return "no reason given";
        return {};
    }));
    EXPECT_EQ(modeOf(p), mode_t(0222));
    // Restores read permission so that readBytes also works when the test is not run by root; the
    // mode had to be compared before this.
    ASSERT_TRUE(chmodPath(p, 0644));
    EXPECT_EQ(readBytes(p), kBefore);
}

TEST_F(PermissionTest, FileInALockedFolderIsNotWrittenInPlace)
{
    // The file may be written, its folder not: an atomic replacement is
    // impossible, and writing into the file directly is never done instead.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("locked"));
    const QString p = path("locked/Config.txt");
    writeBytes(p, kBefore);
    ASSERT_TRUE(chmodPath(p, 0666));
    ASSERT_TRUE(chmodPath(path("locked"), 0555));
    EXPECT_CHECK(asNormalUser([&]() -> std::string {
        // Shows that the file itself is open to this user, which leaves the folder as the reason
        // for the refusal.
        if (::access(QFile::encodeName(p).constData(), R_OK | W_OK) != 0)
            return SkipPrefix + "the file is not open to everyone";
        QString error;
        if (ProfileFile(p).writeValue("S", "k", "new", &error))
            return "written although the folder is locked";
        if (error.isEmpty())
            return "no reason given";
        return {};
    }));
    // Without write permission on the folder, a user other than root could not delete the file in
    // it when the temporary folder is cleaned up.
    ASSERT_TRUE(chmodPath(path("locked"), 0755));
    EXPECT_EQ(readBytes(p), kBefore);
    EXPECT_EQ(modeOf(p), mode_t(0666));
}

TEST_F(PermissionTest, AnotherUsersWritableFileCanBeSaved)
{
    // A normal user cannot keep the owner of someone else's file; that must
    // not stop the save.
    const QString p = path("Config.txt");
    writeBytes(p, kBefore);
    ASSERT_TRUE(chmodPath(p, 0666));
    EXPECT_CHECK(asNormalUser([&]() -> std::string {
        QString error;
        if (!ProfileFile(p).writeValue("S", "k", "new", &error))
            return "not saved: " + error.toStdString();
        return {};
    }));
    EXPECT_EQ(readBytes(p), "; keep me\n[S]\nk=new\n");
    EXPECT_EQ(modeOf(p), mode_t(0666));
}

TEST_F(PermissionTest, RootKeepsOwnerGroupAndMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file away";
    const QString p = path("Config.txt");
    writeBytes(p, kBefore);
    const QByteArray native = QFile::encodeName(p);
    ASSERT_EQ(::chown(native.constData(), Nobody, NoGroup), 0);
    // Set after chown, which may clear the set-group-ID bit (02000) that this mode includes.
    ASSERT_TRUE(chmodPath(p, 02640));
    QString error;
    ASSERT_TRUE(ProfileFile(p).writeValue("S", "k", "new", &error)) << error.toStdString();
    struct stat st = {};
    ASSERT_EQ(::stat(native.constData(), &st), 0);
    EXPECT_EQ(st.st_uid, Nobody);
    EXPECT_EQ(st.st_gid, NoGroup);
    EXPECT_EQ(st.st_mode & 07777, mode_t(02640));
    EXPECT_EQ(readBytes(p), "; keep me\n[S]\nk=new\n");
}

// A file too big to be written a second time: the save fails and the old
// file stays as it was, with no temporary file left behind.
std::string saveMustFail(const QString &folder, const QByteArray &before)
{
    // Expects Config.txt to be the only file in the folder, because the last check counts files,
    // hidden ones included, and takes a second one for a leftover.
    const QString p = folder + "/Config.txt";
    QString error;
    if (ProfileFile(p).writeValue("S", "k", "new", &error))
        return "saved although the disk is full";
    if (error.isEmpty())
        return "no reason given";
    if (readBytes(p) != before)
        return "the old file was damaged";
    if (QDir(folder).entryList(QDir::Files | QDir::Hidden).size() != 1)
        return "a temporary file was left behind";
    return {};
}

QByteArray bigProfile(qsizetype size)
{
    // The key comes first and comment lines pad the text until it reaches at least the given size,
    // overshooting by less than one filler line.
    QByteArray text = "[S]\nk=old\n";
    while (text.size() < size)
        text += "; filler filler filler filler filler filler filler filler\n";
    return text;
}

TEST_F(PermissionTest, FullDiskKeepsTheOldFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    const QString mountPoint = path("small");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("small"));
    const QByteArray native = QFile::encodeName(mountPoint);
    if (::mount("tmpfs", native.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    // Unmounts on every way out of the test body, before the fixture removes the temporary folder;
    // MNT_DETACH works even if something in the mount is still open.
    struct Unmount
    {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{native};

    // The 64 KiB file system holds this 40 KiB file once and has at most 24 KiB left, too little
    // for a second copy.
    const QByteArray before = bigProfile(40 * 1024);
    writeBytes(mountPoint + "/Config.txt", before);
    EXPECT_EQ(saveMustFail(mountPoint, before), "");
}

TEST_F(PermissionTest, FileSizeLimitKeepsTheOldFile)
{
    const QByteArray before = bigProfile(8 * 1024);
    writeBytes(path("Config.txt"), before);
    EXPECT_CHECK(runInChild([&]() -> std::string {
        // The default action of SIGXFSZ would kill the child; with it ignored, a write past the
        // limit fails with EFBIG and the save can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        // The 8 KiB file already exists and can still be read, but a new copy cannot grow beyond
        // 4096 bytes. Lowering the hard limit cannot be undone without privileges, so it is
        // confined to the child.
        const rlimit limit = {4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return SkipPrefix + "cannot limit the file size";
        return saveMustFail(m_dir.path(), before);
    }, false));
}

} // namespace
#endif
