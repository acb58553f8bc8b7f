// What the operator sees when the disk or the per-user store refuses a
// write: the exact error box, and a window that carries on (or, at exit,
// still ends).

#include "TestFiles.h"
#include "WindowFixture.h"
#include "format/IniDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace forge;
using namespace forge::test;

namespace {

// The error boxes' title: this program's file name, letters after the first
// in lower case.
const QString Title = QStringLiteral("Failuremessagestest");

using FailureMessagesTest = WindowFixture;

TEST_F(FailureMessagesTest, FailedSaveShowsItsBoxAndTheWindowCarriesOn)
{
    const QByteArray before = "; kept\n[Rocket]\nDamage=100\n";
    writeBytes(config, before);
    ASSERT_TRUE(QFile::setPermissions(config, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    store.remember(config);
    start();

    retype("meRocketDamage", "120");
    click("ButtonSave");
    ASSERT_EQ(log->errors.size(), 1);
    EXPECT_TRUE(log->errors[0].startsWith(Title + "|Unable to write to " + QDir::toNativeSeparators(config) + ".\n"))
        << log->errors[0].toStdString() << "\n(the reason follows the first sentence)";
    EXPECT_TRUE(form->isVisible()) << "a failed save does not close the window";
    EXPECT_EQ(readBytes(config), before);

    // Still usable: the operator fixes the permission, edits on and saves.
    retype("meRocketDamage", "130");
    EXPECT_EQ(form->text("meRocketDamage"), "130");
    ASSERT_TRUE(QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    click("ButtonSave");
    EXPECT_EQ(log->errors.size(), 1) << log->errors.join('\n').toStdString();
    EXPECT_FALSE(form->isVisible()) << "a save that succeeds closes the window";
    const QByteArray saved = readBytes(config);
    EXPECT_TRUE(saved.startsWith("; kept\n[Rocket]\n"));
    EXPECT_EQ(IniDocument(saved).value("Rocket", "Damage"), "130");
}

// The location is stored when the window is destroyed, after it closed. A
// store that refuses it is reported and the program ends all the same, with
// the settings saved.
TEST_F(FailureMessagesTest, StoreThatCannotBeWrittenAtExitIsReportedAndTheProgramEnds)
{
    struct Case
    {
        const char *name;
        std::function<void()> block; // makes the store unwritable
        QString expected;
    } cases[] = {
#ifndef Q_OS_WIN
        {"value that cannot be written", [&] { store.blockWriting(); },
         // No full stop after a quotation mark.
         Title + "|Failed to set data for 'Config Location'"},
#endif
        {"key that cannot be created", [&] { store.blockCreation(); }, Title + "|Failed to create key Ravelin."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        *log = PromptLog();
        writeBytes(config, "[Rocket]\nDamage=100\n");
        c.block();
        start();
        log->chosenFiles = {config};
        click("BitBtnConfigLoc");
        EXPECT_EQ(form->text("meRocketDamage"), "100");
        retype("meRocketDamage", "120");
        click("ButtonSave");
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(log->errors.isEmpty()) << "nothing is stored before the end";

        form.reset(); // as the program's end destroys the window
        EXPECT_EQ(log->errors, QStringList{c.expected}) << "shown once";
        EXPECT_EQ(IniDocument(readBytes(config)).value("Rocket", "Damage"), "120");
    }
}

} // namespace
