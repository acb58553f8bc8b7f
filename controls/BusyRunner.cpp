/*
 * Runs a job on a worker thread while a local event loop keeps the interface answering, with an
 * input filter and a delayed dialog around it. BusyJob::State links the two sides: the dialog sets
 * the cancel flag that the job polls, and the job's text travels back to the label by queued
 * calls. When the job ends, the worker posts quit to the loop; runOnThread then joins the thread,
 * clears the receiver, removes filter and dialog, and rethrows what the job threw.
 */
#include "BusyRunner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <mutex>
#include <thread>

namespace forge {

const char *const BusyRunner::kIndicatorName = "BusyIndicator";
const char *const BusyRunner::kCancelName = "BusyCancel";
const char *const BusyRunner::kTextName = "BusyText";

struct BusyJob::State
{
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    QString text;                // the latest, for an indicator not shown yet
    QPointer<QLabel> label;      // touched on the interface thread only
    QObject *receiver = nullptr; // lives on the interface thread until the job has ended
};

const std::atomic<bool> &BusyJob::cancelFlag() const
{
    return m_state->cancel;
}

// The text is stored as well as posted: a call that runs before the dialog exists finds no label,
// and the dialog takes the stored text when it is built. Holding the mutex while posting keeps the
// receiver from being cleared, and its loop destroyed, in between.
void BusyJob::setText(const QString &text)
{
    const std::shared_ptr<State> state = m_state;
    const std::lock_guard<std::mutex> lock(state->mutex);
    state->text = text;
    if (state->receiver)
        QMetaObject::invokeMethod(
            state->receiver, [state, text] {
                if (state->label)
                    state->label->setText(text);
            },
            Qt::QueuedConnection);
}

namespace {

// The indicator: its text, a bar that shows work going on, and Cancel.
// Escape and closing it cancel too; it goes away only with the job.
class BusyDialog : public QDialog
{
public:
    BusyDialog(QWidget *parent, const QString &text, std::function<void()> cancel)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
        , m_cancel(std::move(cancel))
    {
        setObjectName(QLatin1String(BusyRunner::kIndicatorName));
        setWindowTitle(parent ? parent->window()->windowTitle() : QString());
        setWindowModality(Qt::ApplicationModal);
        auto *layout = new QVBoxLayout(this);
        label = new QLabel(text, this);
        label->setObjectName(QLatin1String(BusyRunner::kTextName));
        label->setWordWrap(true);
        auto *bar = new QProgressBar(this);
        // An empty range makes the bar show activity without a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        button = new QPushButton(QStringLiteral("Cancel"), this);
        button->setObjectName(QLatin1String(BusyRunner::kCancelName));
        layout->addWidget(label);
        layout->addWidget(bar);
        layout->addWidget(button, 0, Qt::AlignCenter);
        connect(button, &QPushButton::clicked, this, &BusyDialog::reject);
    }

    // The button, Escape and closing all end here. QDialog::reject() is not called, so the dialog
    // stays up until the job ends; the disabled button marks a cancel already asked for, so
    // m_cancel runs once.
    void reject() override
    {
        if (!button->isEnabled())
            return;
        button->setEnabled(false);
        label->setText(QStringLiteral("Cancelling…"));
        m_cancel();
    }

    QLabel *label;
    QPushButton *button;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        reject();
    }

private:
    std::function<void()> m_cancel;
};

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// Drops input to everything but the indicator while the job runs.
class InputGate : public QObject
{
public:
    QPointer<QWidget> open;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!isInput(event->type()) || !watched->isWidgetType())
            return false;
        // While no dialog is open, input to every widget is dropped; afterwards the dialog and its
        // children get theirs.
        auto *widget = static_cast<QWidget *>(watched);
        return !(open && (widget == open || open->isAncestorOf(widget)));
    }
};

} // namespace

BusyRunner::BusyRunner(QWidget *parent, QString text)
    : m_parent(parent)
    , m_text(std::move(text))
{
}

void BusyRunner::runOnThread(const std::function<void(BusyJob &)> &work)
{
    const auto state = std::make_shared<BusyJob::State>();
    state->text = m_text;
    QEventLoop loop;
    state->receiver = &loop;
    std::exception_ptr error;

    InputGate gate;
    qApp->installEventFilter(&gate);
    std::unique_ptr<BusyDialog> dialog;
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &loop, [&] {
        QString text;
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            text = state->text;
        }
        dialog = std::make_unique<BusyDialog>(m_parent, text, [state] { state->cancel = true; });
        state->label = dialog->label;
        gate.open = dialog.get();
        dialog->show();
    });
    // The timer can fire only while the loop runs: with a delay of 300 ms, a job that takes 100 ms
    // ends without a dialog.
    delay.start(m_delay);

    std::thread worker([&work, &error, state, &loop] {
        BusyJob job(state);
        try {
            work(job);
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(state->mutex);
        // Queued, so that a job that ends before loop.exec() begins still stops it; a direct quit
        // at that point would be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // After the join the worker no longer uses work, error or loop, which are borrowed by
    // reference, and error can be read without a lock.
    worker.join();
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        // A copy of the BusyJob may outlive the run; with no receiver, its setText only stores the
        // text.
        state->receiver = nullptr;
    }
    qApp->removeEventFilter(&gate);
    dialog.reset();
    if (error)
        std::rethrow_exception(error);
}

} // namespace forge
