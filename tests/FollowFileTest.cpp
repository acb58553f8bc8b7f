/*
 * Checks that an open window keeps up with its configuration file while something else rewrites,
 * replaces, deletes or recreates it. The fixture writes a small file, makes it the remembered
 * location and opens a real window on it; each test then changes the file on disk and polls the
 * controls until the new value shows. Fields the operator has edited must keep their edits, and
 * the watch must move with the browsed location and stop when the window closes. Prompts go to a
 * shared log, so an unexpected error or question can be asserted on.
 */
#include "RavelinMain.h"
#include "StubPrompts.h"
#include "TestFiles.h"
#include "TestStore.h"
#include "format/IniDocument.h"

#include <QAbstractButton>
#include <QDir>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cstdio>
#endif

using namespace forge;
using namespace forge::test;

namespace {

const QByteArray Start = "[Rocket]\nDamage=100\n[Grapple]\nHookSpeed=900\nEnableHook=1\n";

// A running window and its Config.txt changed by another program.
class FollowFileTest : public ::testing::Test
{
protected:
    // The file and its remembered location must exist before the window is built, because the
    // constructor receives only the prompts and is not told the path. A fatal failure here makes
    // gtest skip the test body.
    void SetUp() override
    {
        config = home.filePath("Config.txt");
        writeBytes(config, Start);
        store.remember(config);
        form = std::make_unique<TFormRavelin>(std::make_unique<StubPrompts>(log));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form->isCheckingStartup(); }, 5000));
        ASSERT_EQ(form->text("meRocketDamage"), "100");
    }

    // Written as a server or an editor that saves safely does: a new file
    // renamed over the old one.
    void replace(const QString &path, const QByteArray &bytes)
    {
        // The temporary file sits beside its target, so the rename stays within one directory and
        // swaps the files in a single step.
        const QString temporary = path + ".new";
        writeBytes(temporary, bytes);
#ifdef Q_OS_WIN
        // Windows' rename() refuses an existing target.
        const auto wide = [](const QString &name) { return QDir::toNativeSeparators(name).toStdWString(); };
        ASSERT_TRUE(MoveFileExW(wide(temporary).c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING))
            << "error " << GetLastError();
#else
        ASSERT_EQ(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
#endif
    }

    bool shows(const char *control, const QString &text)
    {
        // Polls for up to three seconds and returns as soon as the text matches; false means the
        // time ran out.
        return QTest::qWaitFor([&] { return form->text(QString::fromLatin1(control)) == text; }, 3000);
    }

    // Long enough for a change to have been taken, had it been.
    static void settle() { QTest::qWait(700); }

    // Declaration order matters: the store is initialised from the path of home, and form comes
    // last so that it is destroyed first, while the directory, store and log still exist.
    QTemporaryDir home;
    TestStore store{home.path()};
    QString config;
    std::shared_ptr<PromptLog> log = std::make_shared<PromptLog>();
    std::unique_ptr<TFormRavelin> form;
};

TEST_F(FollowFileTest, UntouchedControlsFollowEveryWayTheFileIsWritten)
{
    // Each step writes the file and expects the damage field to show it; an
    // in-place write after a replacement shows the new file is watched too.
    const struct
    {
        const char *how;
        bool inPlace;
        const char *damage;
    } steps[] = {
        {"in place", true, "110"},
        {"replaced", false, "120"},
        {"in place after a replacement", true, "130"},
        {"replaced again", false, "140"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.how);
        // replace() edits in place, so it works on a copy of the constant. The first step yields
        // Damage=110 with the other two settings unchanged.
        const QByteArray bytes = QByteArray(Start).replace("Damage=100", QByteArray("Damage=") + step.damage);
        if (step.inPlace)
            writeBytes(config, bytes);
        else
            replace(config, bytes);
        EXPECT_TRUE(shows("meRocketDamage", step.damage));
    }
    EXPECT_EQ(form->text("meHookSpeed"), "900");
    // The last step changes only Damage, from 130 to 140, hence a count of one.
    EXPECT_TRUE(form->findChild<QStatusBar *>("StatusBar1")->currentMessage().contains("1 setting updated"));
    EXPECT_TRUE(log->errors.isEmpty());
    EXPECT_TRUE(log->questions.isEmpty());
}

TEST_F(FollowFileTest, OperatorsChangesStayAndAreSaved)
{
    form->setText("meRocketDamage", "105");
    form->setChecked("rbGrappleFalse", true);
    replace(config, "[Rocket]\nDamage=200\n[Grapple]\nHookSpeed=950\nEnableHook=1\n");
    // HookSpeed was not touched by the operator, so its arrival proves the new file was taken;
    // only then does an unchanged 105 mean that the edit was kept.
    ASSERT_TRUE(shows("meHookSpeed", "950"));
    EXPECT_EQ(form->text("meRocketDamage"), "105");
    EXPECT_TRUE(form->isChecked("rbGrappleFalse"));

    form->ButtonSaveClick();
    ASSERT_TRUE(log->errors.isEmpty()) << log->errors.join('\n').toStdString();
    const IniDocument saved(readBytes(config));
    EXPECT_EQ(saved.value("Rocket", "Damage"), "105");
    EXPECT_EQ(saved.value("Grapple", "HookSpeed"), "950");
    EXPECT_EQ(saved.value("Grapple", "EnableHook"), "0");
}

TEST_F(FollowFileTest, DeletedFileLeavesTheControlsAndIsFollowedWhenItComesBack)
{
    ASSERT_TRUE(QFile::remove(config));
    // No change is expected, so there is nothing to poll for and a fixed wait is used.
    settle();
    EXPECT_EQ(form->text("meRocketDamage"), "100");
    EXPECT_EQ(form->text("meHookSpeed"), "900");
    EXPECT_TRUE(log->errors.isEmpty());

    writeBytes(config, QByteArray(Start).replace("Damage=100", "Damage=160"));
    EXPECT_TRUE(shows("meRocketDamage", "160"));
    writeBytes(config, QByteArray(Start).replace("Damage=100", "Damage=170"));
    EXPECT_TRUE(shows("meRocketDamage", "170")) << "the file made again is watched itself";
    EXPECT_TRUE(log->errors.isEmpty());
}

TEST_F(FollowFileTest, WatchMovesToTheFileBrowsedToAndEndsWithTheWindow)
{
    const QString other = home.filePath("Other.txt");
    writeBytes(other, QByteArray(Start).replace("Damage=100", "Damage=300"));
    log->chosenFiles = {other};
    form->control<QAbstractButton>("BitBtnConfigLoc")->click();
    ASSERT_EQ(form->text("meRocketDamage"), "300");

    // The old file is written first, so a watch still on it would have its chance to bring in 111
    // before 310 is seen.
    writeBytes(config, QByteArray(Start).replace("HookSpeed=900", "HookSpeed=111"));
    writeBytes(other, QByteArray(Start).replace("Damage=100", "Damage=310"));
    EXPECT_TRUE(shows("meRocketDamage", "310"));
    EXPECT_EQ(form->text("meHookSpeed"), "900") << "the file left behind is not read";

    // A window closed without saving no longer follows its file.
    form->ButtonCancelClick();
    ASSERT_FALSE(form->isVisible());
    writeBytes(other, QByteArray(Start).replace("Damage=100", "Damage=320"));
    settle();
    EXPECT_EQ(form->text("meRocketDamage"), "310");
}

} // namespace
