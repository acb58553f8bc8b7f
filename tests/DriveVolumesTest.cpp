// The drive boxes of the real window with one volume that never answers: the
// window comes up and works meanwhile, shows the other volumes, and goes away
// without waiting for it.

#include "QtPrinters.h"
#include "WindowFixture.h"
#include "controls/DriveBox.h"
#include "controls/LimitedEdit.h"
#include "controls/VolumeList.h"
#include "pages/WindowPages.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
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

    int timesAsked()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return asked;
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

} // namespace
