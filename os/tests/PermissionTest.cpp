// What a save keeps of a file and whom it lets write where: permissions,
// owners, hard links, ACLs and extended attributes, symbolic links. Cases
// that need an unprivileged saver run in a child process as nobody.

#include "TestFiles.h"
#include "os/FileTransaction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "os/tests/PosixPaths.h"
#include "ChildCheck.h"
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/mount.h>
#include <sys/xattr.h>
#endif

using namespace forge;
using namespace forge::test;

namespace {

// Each test prepares a file with plain POSIX calls, saves it through saveKey() and compares bytes,
// mode, owner or inode number with what it set up. saveOutcome() and saveMustFail() return a
// string, empty for success, because a check may run in a child process that has other rights or
// limits. Setup and the final comparisons stay in the parent. Tests that give files away or mount
// a file system skip without root, and the ACL tests skip where the file system refuses the
// attributes.
bool chmodPath(const QString &path, mode_t mode)
{
    return ::chmod(native(path).constData(), mode) == 0;
}

// Acts on a link itself, where chmodPath() follows it: the symbolic link test gives a link away
// while its target keeps its owner. A change of owner may clear the set-group-id bit, so a mode
// with that bit has to be set after this call.
bool chownPath(const QString &path, uid_t uid, gid_t gid)
{
    return ::lchown(native(path).constData(), uid, gid) == 0;
}

// The two differ only in the value of k, so comparing whole files also proves that the comment
// line survived.
const QByteArray kBefore = "; keep me\nk=old\n";
const QByteArray kAfter = "; keep me\nk=new\n";

// The save the tests make: k=new.
UpdateResult saveKey(const QString &path, QString *error)
{
    // A filled optional asks for a write. The new text is made from the bytes updateFile() hands
    // over, not from kBefore, so a save that read the wrong content shows up in the comparison.
    return updateFile(
        path, [](const FileContent &c) { return std::optional(withKeyLine(c.bytes, "k", "new")); }, error);
}

// A save as a check run in a child: "" when the outcome is `expectWritten`.
std::string saveOutcome(const QString &path, bool expectWritten)
{
    QString error;
    const UpdateResult result = saveKey(path, &error);
    // Unchanged passes neither as written nor as refused, since each expectation accepts one exact
    // result.
    if (expectWritten && result != UpdateResult::Written)
        return "not saved: " + error.toStdString();
    if (!expectWritten && result != UpdateResult::Failed)
        return "saved although it must fail";
    // A refusal must also explain itself: Failed with an empty error text counts as a failed
    // check.
    if (!expectWritten && error.isEmpty())
        return "no reason given";
    return {};
}

// A temporary folder every user may enter and write in, as /tmp is.
class PermissionTest : public testing::Test
{
protected:
    // QTemporaryDir creates its folder for the owner alone, so without this a child running as
    // nobody could not even reach the files.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(chmodPath(m_dir.path(), 0777));
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // No temporary file of a save is left in the folder of `file`.
    void expectNoTemporaryFile(const QString &folder)
    {
        for (const QString &entry : folderEntries(folder))
            EXPECT_FALSE(entry.contains(QLatin1String(".forgebench-"))) << entry.toStdString();
    }

    // The fixed path under /tmp keeps TMPDIR from placing the folder below one that nobody cannot
    // enter. The folder goes away with the fixture.
    QTemporaryDir m_dir{QStringLiteral("/tmp/forgebench-XXXXXX")};
};

TEST_F(PermissionTest, UnreadableFileIsNotReplaced)
{
    const QString p = path("Config.txt");
    writeBytes(p, kBefore);
    ASSERT_TRUE(chmodPath(p, 0222));
    // Root reads past the mode bits, so this has to run as an ordinary user. 0222 lets that user
    // write but not read: a save that went ahead could not know the old lines and would lose them.
    EXPECT_CHECK(asNormalUser([&]() -> std::string {
        FileContent content;
        QString error;
        if (readWholeFile(p, &content, &error) || error.isEmpty())
            return "an unreadable file read without an error";
        return saveOutcome(p, false);
    }));
    // Checked before the next line changes the mode.
    EXPECT_EQ(statOf(p).st_mode & 07777, mode_t(0222));
    // Without root, the test process itself needs the read bit to compare the bytes.
    ASSERT_TRUE(chmodPath(p, 0644));
    EXPECT_EQ(readBytes(p), kBefore);
    expectNoTemporaryFile(m_dir.path());
}

TEST_F(PermissionTest, FileWithoutWriteBitsIsRefusedEvenForRoot)
{
    const QString p = path("Config.txt");
    writeBytes(p, kBefore);
    ASSERT_TRUE(chmodPath(p, 0444));
    QString error;
    // The kernel would let root write to a 0444 file, so this refusal has to come from the save
    // itself.
    EXPECT_EQ(saveKey(p, &error), UpdateResult::Failed);
    EXPECT_TRUE(error.contains(QLatin1String("read-only"))) << error.toStdString();
    EXPECT_EQ(readBytes(p), kBefore);
    // Nothing to change is no failure.
    EXPECT_EQ(updateFile(p, [](const FileContent &) { return std::optional<QByteArray>(); }), UpdateResult::Unchanged);
}

// Where a save writes, and what the file keeps: a replacement when it can
// keep everything, the same file written in place when it cannot.
TEST_F(PermissionTest, OwnerGroupModeAndLinksAreKept)
{
    constexpr gid_t SharedGroup = 4242;
    enum class Saver { Root, Nobody, NobodyInSharedGroup };
    // Replaced means new bytes under a new inode number, InPlace new bytes under the old number,
    // and Refused old bytes under the old number.
    enum class Outcome { Replaced, InPlace, Refused };
    struct Case
    {
        const char *name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        mode_t folderMode;
        Saver saver;
        bool hardLink;
        Outcome outcome;
    };
    // Nobody could rename a new file into a 0777 folder, but it would belong to nobody and not to
    // root, so root's 0666 file has to be written in place. In the 0555 folder there is no room
    // for a temporary file, although the file itself is the saver's own. With a second hard link,
    // a replacement would leave the other name on the old content.
    const Case cases[] = {
        {"root, own file", 0, 0, 0640, 0755, Saver::Root, false, Outcome::Replaced},
        {"root, another user's file with set-group-id", Nobody, NoGroup, 02640, 0755, Saver::Root, false, Outcome::Replaced},
        {"group member, another user's file", 0, SharedGroup, 0664, 0777, Saver::NobodyInSharedGroup, false, Outcome::InPlace},
        {"another user's file open to all, in a folder open to all", 0, 0, 0666, 0777, Saver::Nobody, false, Outcome::InPlace},
        {"another user's read-only file, in a folder open to all", 0, 0, 0644, 0777, Saver::Nobody, false, Outcome::Refused},
        {"own file in a folder that is not writable", Nobody, NoGroup, 0644, 0555, Saver::Nobody, false, Outcome::InPlace},
        {"file with a second hard link", 0, 0, 0644, 0755, Saver::Root, true, Outcome::InPlace},
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to set up files of other users";
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The number goes up here, so the first case uses folder "0" and the link name
        // "1-link.txt". The link lies outside the case's folder but on the same file system, as a
        // hard link requires.
        const QString folder = path(QString::number(index++));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString p = folder + "/Config.txt";
        const QString other = path(QString::number(index) + "-link.txt");
        writeBytes(p, kBefore);
        // Owner first, then mode: the other order could lose the set-group-id bit of the 02640
        // case.
        ASSERT_TRUE(chownPath(p, c.owner, c.group));
        ASSERT_TRUE(chmodPath(p, c.mode));
        if (c.hardLink) {
            ASSERT_EQ(::link(native(p).constData(), native(other).constData()), 0);
        }
        // An explicit chmod gives the exact mode, whereas the umask may have taken bits off the
        // folder when it was made.
        ASSERT_TRUE(chmodPath(folder, c.folderMode));
        const struct stat before = statOf(p);

        const bool written = c.outcome != Outcome::Refused;
        std::string result;
        // Only the save runs in a child with another identity; the parent stays root for the
        // remaining checks and the next cases.
        if (c.saver == Saver::Root)
            result = saveOutcome(p, written);
        else
            result = runInChild([&] { return saveOutcome(p, written); }, true,
                                c.saver == Saver::NobodyInSharedGroup ? std::vector<gid_t>{SharedGroup}
                                                                       : std::vector<gid_t>{});
        EXPECT_EQ(result, "");

        const struct stat after = statOf(p);
        EXPECT_EQ(readBytes(p), written ? kAfter : kBefore);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        // The mask 07777 includes the set-group-id bit, so 02640 must come back as 02640 and not
        // as 0640.
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        // The inode number tells the two ways of writing apart: a rename puts a different file
        // under the name, while writing in place keeps the same one.
        EXPECT_EQ(after.st_ino == before.st_ino, c.outcome != Outcome::Replaced);
        if (c.hardLink) {
            // The other name shows the new bytes only if both still lead to one file.
            EXPECT_EQ(readBytes(other), kAfter);
            EXPECT_EQ(after.st_nlink, nlink_t(2));
        }
        ASSERT_TRUE(chmodPath(folder, 0755));
        expectNoTemporaryFile(folder);
    }
}

#ifdef Q_OS_LINUX
// An access ACL as the kernel stores it in system.posix_acl_access:
// owner rw, user `user` rw, owning group none, mask rw, others none.
QByteArray aclGivingUserReadWrite(uid_t user)
{
    QByteArray acl;
    const auto add32 = [&](quint32 v) { acl.append(reinterpret_cast<const char *>(&v), 4); };
    // An entry takes 8 bytes: 2 for the tag, 2 for the permissions, 4 for the id. With the 4-byte
    // version, the five entries make 44 bytes.
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) {
        acl.append(reinterpret_cast<const char *>(&tag), 2);
        acl.append(reinterpret_cast<const char *>(&perm), 2);
        add32(id);
    };
    add32(2); // version
    // The kernel accepts entries only in this order, and it demands a mask once a user is named.
    // Permission 6 is read (4) plus write (2). The id -1 marks entries that name nobody in
    // particular.
    entry(0x01, 6, quint32(-1)); // owner
    entry(0x02, 6, user);        // named user
    entry(0x04, 0, quint32(-1)); // owning group
    entry(0x10, 6, quint32(-1)); // mask
    entry(0x20, 0, quint32(-1)); // others
    return acl;
}

// Gives "(none)" for any failure, be it a missing attribute, a missing file or a value over 1024
// bytes.
QByteArray attribute(const QString &path, const char *name)
{
    char buffer[1024];
    const ssize_t n = ::getxattr(native(path).constData(), name, buffer, sizeof buffer);
    return n < 0 ? QByteArray("(none)") : QByteArray(buffer, n);
}

bool setAttribute(const QString &path, const char *name, const QByteArray &value)
{
    return ::setxattr(native(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

TEST_F(PermissionTest, AclAndExtendedAttributesAreKept)
{
    const QString p = path("Config.txt");
    writeBytes(p, kBefore);
    ASSERT_TRUE(chmodPath(p, 0600));
    const QByteArray acl = aclGivingUserReadWrite(Nobody);
    // The second call is not made when the first one fails, so errno still belongs to the call
    // that failed.
    if (!setAttribute(p, "system.posix_acl_access", acl) || !setAttribute(p, "user.origin", "hand-made"))
        GTEST_SKIP() << "the temporary folder's file system has no ACLs or user attributes: " << std::strerror(errno);
    const struct stat before = statOf(p);
    ASSERT_EQ(before.st_mode & 07777, mode_t(0660)); // the mask shows as the group bits

    QString error;
    ASSERT_EQ(saveKey(p, &error), UpdateResult::Written) << error.toStdString();
    const struct stat after = statOf(p);
    EXPECT_NE(after.st_ino, before.st_ino); // a replacement, not a rewrite
    // The mode alone proves little: a file that lost its ACL could also show 0660, with the owning
    // group then really having access. Hence the comparison of the ACL itself below.
    EXPECT_EQ(after.st_mode & 07777, mode_t(0660));
    EXPECT_EQ(attribute(p, "system.posix_acl_access"), acl);
    EXPECT_EQ(attribute(p, "user.origin"), "hand-made");
    // The server's user still reads and writes it.
    EXPECT_CHECK(asNormalUser([&]() -> std::string {
        // The owning group and others have no rights here, so access can only come from the entry
        // that names the user. access() judges by the real user id, not the effective one.
        return ::access(native(p).constData(), R_OK | W_OK) == 0 ? "" : "the ACL's user lost access";
    }));
}

TEST_F(PermissionTest, FolderDefaultAclIsNotAddedToAFileWithout)
{
    const QString folder = path("acl");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString p = folder + "/Config.txt";
    // Written before the folder gets its default ACL, so the file has none of its own. A temporary
    // file that a save creates later does inherit one, which must be gone after the replacement.
    writeBytes(p, kBefore);
    ASSERT_TRUE(chmodPath(p, 0640));
    // New files in the folder get an ACL; the existing file has none.
    if (!setAttribute(folder, "system.posix_acl_default", aclGivingUserReadWrite(Nobody)))
        GTEST_SKIP() << "the temporary folder's file system has no ACLs: " << std::strerror(errno);
    QString error;
    ASSERT_EQ(saveKey(p, &error), UpdateResult::Written) << error.toStdString();
    EXPECT_EQ(attribute(p, "system.posix_acl_access"), "(none)");
    EXPECT_EQ(statOf(p).st_mode & 07777, mode_t(0640));
}
#endif

// A symbolic link is followed, in any folder and among the folders of the
// path too, only when it belongs to the saver, to root or to the owner of
// what it leads to; the refusal says whose link and whose file. A file is
// never created through a dangling link.
TEST_F(PermissionTest, SymbolicLinksAreFollowedOnlyWhereTheirOwnerMatches)
{
    enum Link {
        ToFile,     // shared/Config.txt -> secret/Config.txt
        Chain,      // shared/Config.txt -> middle.txt -> ../secret/Config.txt
        ToFolder,   // shared/cfg -> ../secret, saving shared/cfg/Config.txt
        Dangling,   // shared/Config.txt -> secret/Config.txt, which does not exist
    };
    struct Case
    {
        const char *name;
        Link link;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        uid_t targetOwner; // of secret/ and secret/Config.txt
        bool byNobody;     // saved by nobody instead of root
        bool followed;
    };
    // The owner of the folder holding the link does not count: in the third case nobody owns both
    // the folder and the link, which the kernel's own protection of sticky folders would accept,
    // yet the target is root's and the save must fail. The same link passes once the target is
    // nobody's too. The dangling link belongs to root and fails only because its target is
    // missing.
    const Case cases[] = {
        {"another user's link in a sticky shared folder", ToFile, 01777, 0, Nobody, 0, false, false},
        {"own link in a sticky shared folder", ToFile, 01777, 0, 0, 0, false, true},
        {"the sticky folder owner's link to root's file", ToFile, 01777, Nobody, Nobody, 0, false, false},
        {"another user's link in a shared folder without the sticky bit", ToFile, 0777, 0, Nobody, 0, false, false},
        {"link in another user's folder to root's file", ToFile, 0755, Nobody, Nobody, 0, false, false},
        {"link in another user's folder to that user's file", ToFile, 0755, Nobody, Nobody, Nobody, false, true},
        {"root's link to the saver's file", ToFile, 0755, 0, 0, Nobody, true, true},
        {"another user's link to root's folder on the way", ToFolder, 0755, Nobody, Nobody, 0, false, false},
        {"a user's link to their own folder on the way", ToFolder, 0755, Nobody, Nobody, Nobody, false, true},
        {"chain of two relative links", Chain, 0755, 0, 0, 0, false, true},
        {"dangling link", Dangling, 0755, 0, 0, 0, false, false},
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give links and folders away";
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = path(QString::number(index++));
        const QString shared = base + "/shared";
        const QString secret = base + "/secret";
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_TRUE(QDir().mkpath(secret));
        ASSERT_TRUE(chownPath(secret, c.targetOwner, 0));
        const QString target = secret + "/Config.txt";
        if (c.link != Dangling) {
            writeBytes(target, kBefore);
            ASSERT_TRUE(chmodPath(target, 0640));
            ASSERT_TRUE(chownPath(target, c.targetOwner, c.targetOwner == Nobody ? NoGroup : 0));
        }
        const QString link = shared + (c.link == ToFolder ? "/cfg" : "/Config.txt");
        // For ToFolder the link is a folder on the way, so the saved path goes through it;
        // otherwise the link is the saved path itself.
        const QString saved = c.link == ToFolder ? link + "/Config.txt" : link;
        if (c.link == Chain) {
            // A relative target counts from the folder that holds the link, here shared/, not from
            // the current folder.
            ASSERT_EQ(::symlink("../secret/Config.txt", native(shared + "/middle.txt").constData()), 0);
            ASSERT_EQ(::symlink("middle.txt", native(link).constData()), 0);
        } else if (c.link == ToFolder) {
            ASSERT_EQ(::symlink("../secret", native(link).constData()), 0);
        } else {
            ASSERT_EQ(::symlink(native(target).constData(), native(link).constData()), 0);
        }
        // Only the link named in the saved path changes hands; in the chain, middle.txt keeps the
        // owner who created it.
        ASSERT_TRUE(chownPath(link, c.linkOwner, c.linkOwner == Nobody ? NoGroup : 0));
        ASSERT_TRUE(chownPath(shared, c.folderOwner, 0));
        ASSERT_TRUE(chmodPath(shared, c.folderMode));

        const auto save = [&]() -> std::string {
            QString error;
            const UpdateResult result = saveKey(saved, &error);
            if (result != (c.followed ? UpdateResult::Written : UpdateResult::Failed))
                return "unexpected outcome: " + error.toStdString();
            // The users can be spelled out because every refused case but the dangling one has a
            // link of nobody and a target of root.
            const QString refusal = c.link == ToFolder
                                        ? "cfg is a symbolic link of user nobody to a folder of user root;"
                                        : "Config.txt is a symbolic link of user nobody to a file of user root;";
            if (!c.followed && c.link != Dangling && !error.startsWith(refusal))
                return "the refusal does not name the link and the users: " + error.toStdString();
            return {};
        };
        EXPECT_CHECK(c.byNobody ? runInChild(save, true) : save());
        // statOf() does not follow links, so a save that renamed its new file over the link would
        // show up here as a regular file.
        EXPECT_TRUE(S_ISLNK(statOf(link).st_mode)) << "the link was replaced by a file";
        if (c.link == Dangling)
            EXPECT_FALSE(QFileInfo::exists(target)) << "a file was created through a dangling link";
        else
            EXPECT_EQ(readBytes(target), c.followed ? kAfter : kBefore);
        // Both folders are searched, as a temporary file could lie beside the link or beside the
        // real file.
        expectNoTemporaryFile(shared);
        expectNoTemporaryFile(secret);
    }
}

// A file too big to be written a second time: the save fails and the old
// file stays as it was, with no temporary file left behind.
std::string saveMustFail(const QString &folder, const QByteArray &before)
{
    const QString p = folder + "/Config.txt";
    QString error;
    if (saveKey(p, &error) != UpdateResult::Failed)
        return "saved although the disk is full";
    if (error.isEmpty())
        return "no reason given";
    if (readBytes(p) != before)
        return "the old file was damaged";
    // Counts all entries, so the folder passed in must hold nothing but Config.txt.
    if (folderEntries(folder).size() != 1)
        return "a temporary file was left behind";
    return {};
}

// The first line gives saveKey() something to change. The text may run past `size` by less than
// one filler line.
QByteArray bigProfile(qsizetype size)
{
    QByteArray text = "k=old\n";
    while (text.size() < size)
        text += "; filler filler filler filler filler filler filler filler\n";
    return text;
}

#ifdef Q_OS_LINUX
TEST_F(PermissionTest, FullDiskKeepsTheOldFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    const QString mountPoint = path("small");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("small"));
    const QByteArray at = native(mountPoint);
    if (::mount("tmpfs", at.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    // The destructor unmounts on every way out of the test, a failed ASSERT included, and before
    // the fixture deletes its folder. MNT_DETACH works even while something still uses the mount.
    struct Unmount
    {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{at};

    // 40 KiB of 64 KiB are taken, so at most 24 KiB remain and a second copy cannot fit.
    const QByteArray before = bigProfile(40 * 1024);
    writeBytes(mountPoint + "/Config.txt", before);
    EXPECT_EQ(saveMustFail(mountPoint, before), "");
}
#endif

TEST_F(PermissionTest, FileSizeLimitKeepsTheOldFile)
{
    const QByteArray before = bigProfile(8 * 1024);
    writeBytes(path("Config.txt"), before);
    // The limit and the ignored signal hold for a whole process, and without privileges a lowered
    // hard limit cannot be raised again, so both stay in a child.
    EXPECT_CHECK(runInChild([&]() -> std::string {
        // By default this signal ends the process; ignored, it lets the write past the limit fail
        // with EFBIG, which the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The old file of 8 KiB was written before the limit applies. A new copy fails once it
        // reaches 4 KiB, halfway through.
        const rlimit limit = {4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return SkipPrefix + "cannot limit the file size";
        return saveMustFail(m_dir.path(), before);
    }, false));
}

} // namespace
