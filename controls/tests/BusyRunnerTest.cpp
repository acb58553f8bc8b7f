#include "controls/BusyRunner.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using forge::BusyJob;
using forge::BusyRunner;

namespace {

QWidget *indicator()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(BusyRunner::kIndicatorName) && w->isVisible())
            return w;
    return nullptr;
}

// A window with a button, counting the paints it gets.
struct Window : QWidget
{
    Window()
    {
        auto *layout = new QVBoxLayout(this);
        button = new QPushButton(QStringLiteral("Save"), this);
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
        resize(300, 200);
    }
    void paintEvent(QPaintEvent *) override { ++paints; }

    QPushButton *button;
    int paints = 0;
    int clicks = 0;
};

// A job that waits for the test to let it go, or for Cancel.
struct Gate
{
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;

    void release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cv.notify_all();
    }
    // Whether it was let go (rather than cancelled, or out of patience).
    bool wait(const BusyJob &job)
    {
        std::unique_lock<std::mutex> lock(mutex);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!open && !job.cancelled() && std::chrono::steady_clock::now() < until)
            cv.wait_for(lock, std::chrono::milliseconds(10));
        return open;
    }
};

class BusyRunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Runs `check` inside the runner's wait, as the event loop gets to it.
    template <typename F>
    void meanwhile(F check)
    {
        QTimer::singleShot(0, &window, [check] { check(); });
    }

    Window window;
    Gate gate;
};

// While the job blocks the window repaints and its input is held back; the
// indicator comes after the delay with the caller's text, then the job's, and
// Cancel reaches the job, whose own result comes back.
TEST_F(BusyRunnerTest, IndicatorComesAfterTheDelayAndCancelReachesTheJob)
{
    BusyRunner runner(&window, QStringLiteral("Waiting for Config.txt…"));
    bool checked = false;
    meanwhile([&] {
        QTest::qWait(100);
        EXPECT_EQ(indicator(), nullptr) << "shown before the delay";
        QTest::mouseClick(window.button, Qt::LeftButton);
        const int before = window.paints;
        window.update();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.paints > before; }, 2000)) << "no repaint while waiting";

        ASSERT_TRUE(QTest::qWaitFor([] { return indicator() != nullptr; }, 2000));
        auto *text = indicator()->findChild<QLabel *>(QLatin1String(BusyRunner::kTextName));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return text->text() == "Waiting for Config.txt (held by 4242)…"; }, 2000))
            << text->text().toStdString();
        auto *cancel = indicator()->findChild<QPushButton *>(QLatin1String(BusyRunner::kCancelName));
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        checked = true;
    });
    const QString result = runner.run([&](BusyJob &job) {
        job.setText(QStringLiteral("Waiting for Config.txt (held by 4242)…"));
        if (gate.wait(job))
            return QStringLiteral("saved");
        return job.cancelled() ? QStringLiteral("cancelled") : QStringLiteral("gave up");
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(result, "cancelled");
    EXPECT_EQ(window.clicks, 0) << "a click meant for the window went through while busy";
    EXPECT_EQ(indicator(), nullptr);

    // Afterwards the window takes its input again.
    QTest::mouseClick(window.button, Qt::LeftButton);
    EXPECT_EQ(window.clicks, 1);
}

TEST_F(BusyRunnerTest, ResultOrExceptionComesBackOnTheInterfaceThread)
{
    BusyRunner runner(&window, QStringLiteral("Waiting…"));
    const std::thread::id ui = std::this_thread::get_id();

    // A job let go while the indicator shows ends the wait with its result.
    meanwhile([&] {
        EXPECT_TRUE(QTest::qWaitFor([] { return indicator() != nullptr; }, 2000));
        gate.release();
    });
    EXPECT_EQ(runner.run([&](BusyJob &job) {
        EXPECT_NE(std::this_thread::get_id(), ui);
        return gate.wait(job) ? 7 : -1;
    }), 7);
    EXPECT_EQ(indicator(), nullptr);

    // A quick one never shows the indicator; a failing one throws here.
    struct ShowWatch : QObject
    {
        int shown = 0;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            shown += event->type() == QEvent::Show && watched->objectName() == QLatin1String(BusyRunner::kIndicatorName);
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    runner.run([](BusyJob &) {});
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(watch.shown, 0);
    EXPECT_THROW(runner.run([](BusyJob &) -> int { throw std::runtime_error("lock lost"); }), std::runtime_error);
    try {
        runner.run([](BusyJob &) { throw std::runtime_error("lock lost"); });
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "lock lost");
    }
}

} // namespace
