#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace forge {

// Where the answers of threads nobody waits for go. The receiver empties it
// when it is destroyed; a thread posts only while holding the lock, so an
// answer either reaches a living receiver's event queue (which Qt clears when
// the receiver is destroyed) or is dropped.
template <typename Receiver>
struct Mailbox
{
    std::mutex mutex;
    Receiver *receiver = nullptr;

    template <typename F>
    void post(F deliver)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (Receiver *r = receiver)
            QMetaObject::invokeMethod(r, [r, deliver] { deliver(r); }, Qt::QueuedConnection);
    }

    void close()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        receiver = nullptr;
    }
};

// Runs `work` on a thread nobody waits for. False when no thread could be made.
template <typename F>
bool detached(F work)
{
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

// Whose answers a thread started by answerLater() gives: a child of the
// asker, so that an answer that comes after the asker is gone is dropped.
class AnswerRelay : public QObject
{
public:
    explicit AnswerRelay(QObject *asker);
    ~AnswerRelay() override;
    const std::shared_ptr<Mailbox<AnswerRelay>> mailbox;
};

// Runs `job` on a thread nobody waits for and gives what it returns to
// `answer` on the thread of `asker`, unless `asker` is gone by then.
template <typename Job, typename Answer>
void answerLater(QObject *asker, Job job, Answer answer)
{
    auto *relay = new AnswerRelay(asker);
    const bool started = detached([job = std::move(job), answer = std::move(answer), mailbox = relay->mailbox]() mutable {
        auto result = job();
        mailbox->post([answer, result](AnswerRelay *r) {
            r->deleteLater();
            answer(result);
        });
    });
    if (!started)
        delete relay;
}

// Whether a file to load is there, as answerLater() asks it: replaceable by a
// test's file system.
using FileProbe = std::function<bool(const QString &path)>;
FileProbe fileProbe();
void setFileProbe(FileProbe probe); // nothing: the system's again

} // namespace forge
