// The real window with a volume, or a folder, that never answers: the window
// comes up and works meanwhile, shows what does answer, takes the late
// answer when it comes (unless a newer one has been given since), and goes
// away without waiting for it.

#include "QtPrinters.h"
#include "WindowFixture.h"
#include "TestFiles.h"
#include "controls/DirectoryList.h"
#include "controls/DriveBox.h"
#include "controls/LimitedEdit.h"
#include "controls/OffThread.h"
#include "controls/VolumeList.h"
#include "os/FileCheck.h"
#include "pages/WindowPages.h"

#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QTest>
#include <QThread>

#include <condition_variable>
#include <mutex>

using namespace forge;
using namespace forge::test;

namespace {

// Stands for a network mount whose server is gone: asking it blocks until
// the test lets it answer (or, should the window wait for it, until the
// test's patience has run out, so that the failure shows instead of a hang).
struct DeadMount
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    bool askedOnInterfaceThread = false;
    int asked = 0;
    int answered = 0;

    int timesAsked()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return asked;
    }
    bool allAnswered()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return answered == asked;
    }
    bool anyOnInterfaceThread()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return askedOnInterfaceThread;
    }
    void release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }
};

const QString Dead = QStringLiteral("/net/gone");

VolumeSource sourceWith(const std::shared_ptr<DeadMount> &mount, QThread *interfaceThread)
{
    return {[] { return QStringList{QStringLiteral("/"), Dead, QStringLiteral("/srv")}; },
            [mount, interfaceThread](const QString &root) -> std::optional<Volume> {
                std::unique_lock<std::mutex> lock(mount->mutex);
                ++mount->asked;
                if (QThread::currentThread() == interfaceThread)
                    mount->askedOnInterfaceThread = true;
                if (root == Dead)
                    mount->opened.wait_for(lock, std::chrono::seconds(20), [&] { return mount->open; });
                return Volume{root, root == Dead ? QStringLiteral("archive") : QString()};
            }};
}

QStringList entries(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

class DriveVolumesTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        VolumeList::setSource(sourceWith(mount, QThread::currentThread()));
    }
    void TearDown() override
    {
        form.reset();
        mount->release();
        VolumeList::setSource(systemVolumeSource());
    }

    QList<DriveBox *> driveBoxes() const
    {
        QList<DriveBox *> boxes;
        for (const DirectoryPickerEntry &picker : directoryPickers())
            boxes << form->control<DriveBox>(QString::fromLatin1(picker.drive));
        return boxes;
    }

    std::shared_ptr<DeadMount> mount = std::make_shared<DeadMount>();
};

TEST_F(DriveVolumesTest, WindowComesUpAndWorksWhileAVolumeHangs)
{
    QElapsedTimer clock;
    clock.start();
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_LT(clock.elapsed(), 5000) << "the window waited for the dead volume";

    // The volumes that answer show in every drive box; the dead one does not.
    const QList<DriveBox *> boxes = driveBoxes();
    ASSERT_EQ(boxes.size(), 3);
    for (DriveBox *box : boxes) {
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return entries(box) == QStringList{"/", "/srv"}; }, 5000))
            << entries(box).join(", ").toStdString();
    }

    // The window works meanwhile: pages change, fields take typing, a drive
    // box opens (asking the volumes again) and closes.
    click("ImageFileSettings");
    auto *field = get<LimitedEdit>("EditModelGenDir");
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(field, "models.dat");
    EXPECT_EQ(field->text(), "models.dat");
    DriveBox *drive = boxes.at(1);
    drive->setFocus(Qt::TabFocusReason);
    QTest::keyClick(drive, Qt::Key_F4);
    EXPECT_TRUE(drive->view()->isVisible());
    QTest::keyClick(drive->view(), Qt::Key_Escape);
    EXPECT_LT(clock.elapsed(), 10000);

    // Once it answers, the volume takes its place in the table's order.
    mount->release();
    for (DriveBox *box : boxes)
        EXPECT_TRUE(QTest::qWaitFor([&] { return entries(box) == QStringList{"/", "/net/gone [archive]", "/srv"}; }, 5000))
            << entries(box).join(", ").toStdString();
    EXPECT_FALSE(mount->anyOnInterfaceThread());
}

TEST_F(DriveVolumesTest, WindowGoesAwayWithoutWaitingForAVolume)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return driveBoxes().first()->count() == 2; }, 5000));
    // Asked again while it still hangs: the others are asked again, it is not.
    driveBoxes().first()->refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return mount->timesAsked() == 3 + 2; }, 5000));

    QElapsedTimer clock;
    clock.start();
    form.reset();
    EXPECT_LT(clock.elapsed(), 2000) << "the window waited for the dead volume";

    // The late answer finds no drive box; nothing is shown and nothing breaks.
    mount->release();
    QTest::qWait(200);
    EXPECT_EQ(VolumeList::instance()->volumes().size(), 3);
    EXPECT_EQ(mount->timesAsked(), 3 + 2);
}

// Folders on a dead mount: asking one blocks until the test lets it answer.
// There, only the folder "scores" exists.
class HangingFolderTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        DirectoryList::setFolderReader([mount = mount, ui = QThread::currentThread(), gone = gone](const QString &path) {
            if (!QDir::fromNativeSeparators(path).contains(QStringLiteral("/net/gone")))
                return DirectoryList::systemFolderReader()(path);
            std::unique_lock<std::mutex> lock(mount->mutex);
            ++mount->asked;
            mount->askedOnInterfaceThread = mount->askedOnInterfaceThread || QThread::currentThread() == ui;
            mount->opened.wait_for(lock, std::chrono::seconds(20), [&] { return mount->open; });
            ++mount->answered;
            return path == gone ? std::optional<QStringList>(QStringList{QStringLiteral("old")}) : std::nullopt;
        });
    }
    void TearDown() override
    {
        form.reset();
        mount->release();
        DirectoryList::setFolderReader(nullptr);
        setFileProbe(nullptr);
    }

    // Whether the window paints and takes events: a repaint asked for arrives.
    bool repaints()
    {
        struct Counter : QObject
        {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                paints += event->type() == QEvent::Paint;
                return false;
            }
        } counter;
        QWidget *page = currentPage();
        page->installEventFilter(&counter);
        page->update();
        const bool painted = QTest::qWaitFor([&] { return counter.paints > 0; }, 2000);
        page->removeEventFilter(&counter);
        return painted;
    }

    // Asking whether Config.txt is there hangs until the mount is released.
    void hangRememberedFile()
    {
        setFileProbe([mount = mount, config = config](const QString &path) {
            if (path == config) {
                std::unique_lock<std::mutex> lock(mount->mutex);
                mount->opened.wait_for(lock, std::chrono::seconds(20), [&] { return mount->open; });
            }
            return fileExists(path);
        });
    }

    std::shared_ptr<DeadMount> mount = std::make_shared<DeadMount>();
    const QString gone = QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath("/net/gone/scores")));
};

TEST_F(HangingFolderTest, RememberedFileOnAHangingMountDoesNotHoldTheFirstFrame)
{
    writeBytes(config, "[ROCKET]\nDamage=77\n");
    store.remember(config);
    hangRememberedFile();
    QElapsedTimer clock;
    clock.start();
    form = std::make_unique<TFormRavelin>(std::make_unique<StubPrompts>(log));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_LT(clock.elapsed(), 5000) << "the first frame waited for the file";
    EXPECT_TRUE(form->isCheckingStartup());
    EXPECT_TRUE(repaints());
    const QString unloaded = form->text("meRocketDamage");
    EXPECT_NE(unloaded, "77");

    // The answer comes: the file loads.
    mount->release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->text("meRocketDamage") == "77"; }, 5000))
        << form->text("meRocketDamage").toStdString();
    EXPECT_FALSE(form->isCheckingStartup());
}

// An answer that comes after the operator started editing loads nothing over
// the edits; the status bar says how to load the file.
TEST_F(HangingFolderTest, ALateAnswerKeepsWhatTheOperatorTyped)
{
    writeBytes(config, "[ROCKET]\nDamage=77\n");
    store.remember(config);
    hangRememberedFile();
    form = std::make_unique<TFormRavelin>(std::make_unique<StubPrompts>(log));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(form->isCheckingStartup());
    click("ImageWeaponSettings");
    retype("meRocketDamage", QStringLiteral("150"));

    mount->release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isCheckingStartup(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(form->text("meRocketDamage"), "150");
    EXPECT_TRUE(get<QStatusBar>("StatusBar1")->currentMessage().contains(QLatin1String("Restore Settings")))
        << get<QStatusBar>("StatusBar1")->currentMessage().toStdString();
}

TEST_F(HangingFolderTest, RememberedFolderHangsAtStartThenTakesItsAnswer)
{
    writeBytes(config, "[MISC]\nHighScoreDir=" + gone.toUtf8() + "\n");
    store.remember(config);
    QElapsedTimer clock;
    clock.start();
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_LT(clock.elapsed(), 5000) << "the window waited for the dead folder";
    auto *field = get<LimitedEdit>("EditHighScoreLoc");
    auto *list = get<DirectoryList>("DirectoryListBoxHighScoreDir");
    ASSERT_TRUE(QTest::qWaitFor([&] { return mount->timesAsked() >= 1; }, 5000));
    EXPECT_EQ(field->text(), gone);
    EXPECT_TRUE(list->isWaiting());

    // The window works meanwhile.
    EXPECT_TRUE(repaints());
    click("ImageFileSettings");
    EXPECT_TRUE(repaints());
    retype("EditModelGenDir", "models.dat");
    EXPECT_EQ(get<LimitedEdit>("EditModelGenDir")->text(), "models.dat");
    EXPECT_LT(clock.elapsed(), 10000);

    // The answer comes: the folder opens, the field shows it in its normal colour.
    mount->release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->directory() == gone; }, 5000));
    EXPECT_FALSE(list->isWaiting());
    EXPECT_EQ(field->text(), gone);
    EXPECT_FALSE(field->alarm());
    EXPECT_EQ(list->item(list->count() - 1)->text(), "old");
    EXPECT_FALSE(mount->anyOnInterfaceThread());
}

TEST_F(HangingFolderTest, TypingPastAHangingFolderIsNotUndoneByItsLateAnswer)
{
    ASSERT_NO_FATAL_FAILURE(start());
    click("ImageFileSettings");
    auto *field = get<LimitedEdit>("EditHighScoreLoc");
    auto *list = get<DirectoryList>("DirectoryListBoxHighScoreDir");
    const auto settled = [&] { return QTest::qWaitFor([&] { return !list->isWaiting(); }, 5000); };
    const QString here = QDir::toNativeSeparators(home.path());
    const QString missing = QDir::toNativeSeparators(home.filePath("missing"));

    // Each text typed is asked in turn; a missing folder shows red at once
    // though the dead one before it has not answered.
    struct Step
    {
        QString typed;
        bool answers;
        bool alarm;
        QString directory;
    };
    const QString start = list->directory();
    const Step steps[] = {
        {gone, false, false, start},
        {here, true, false, here},
        {gone, false, false, here},
        {missing, true, true, here},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.typed.toStdString());
        retype("EditHighScoreLoc", step.typed);
        EXPECT_EQ(field->text(), step.typed);
        if (step.answers)
            EXPECT_TRUE(settled());
        else
            EXPECT_TRUE(list->isWaiting());
        EXPECT_TRUE(repaints());
        EXPECT_EQ(field->alarm(), step.alarm);
        EXPECT_EQ(list->directory(), step.directory);
    }

    // The dead folder answers at last: nothing changes.
    mount->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return mount->allAnswered(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(field->text(), missing);
    EXPECT_TRUE(field->alarm());
    EXPECT_EQ(list->directory(), here);
}

} // namespace
