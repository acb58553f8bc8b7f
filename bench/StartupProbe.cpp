// Started by startup_bench: shows either the main window or an empty Qt
// window, and at its first painted frame prints the monotonic clock (ns), the
// peak resident memory (KiB) and the monotonic clock when the application
// object was made (ns), then quits.
#include "RavelinMain.h"
#include "controls/AppStyle.h"
#include "controls/SessionBus.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

long long applicationMade = 0;

class FirstFrame : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Report once the paint has been handled and flushed.
            QTimer::singleShot(0, [] {
                const long long now = monotonicNs();
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                std::printf("%lld %ld %lld\n", now, usage.ru_maxrss, applicationMade);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    const bool empty = argc > 1 && std::strcmp(argv[1], "--empty") == 0;
    if (!empty)
        forge::prepareFonts(); // as the program does
    QApplication app(argc, argv);
    applicationMade = monotonicNs();
    FirstFrame probe;
    std::unique_ptr<QWidget> window;
    if (empty) {
        window = std::make_unique<QWidget>();
        window->resize(466, 452);
    } else {
        forge::connectSessionBusEarly(); // as the program does
        forge::applyAppStyle(app);
        window = std::make_unique<TFormRavelin>();
    }
    window->installEventFilter(&probe);
    window->show();
    return app.exec();
}
