#pragma once

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QWidget;

namespace forge {

// What a job run by BusyRunner sees of the window: whether the operator has
// asked it to stop, and the text the busy indicator shows.
class BusyJob
{
public:
    struct State;
    explicit BusyJob(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    // Set once the operator has pressed Cancel; the job polls it and ends as
    // soon as it can.
    const std::atomic<bool> &cancelFlag() const;
    bool cancelled() const { return cancelFlag().load(); }

    // Replaces the indicator's text (from the job's thread).
    void setText(const QString &text);

private:
    std::shared_ptr<State> m_state;
};

// Runs a job on a thread of its own while the interface thread goes on
// painting and answering events, and gives back the job's result (or throws
// its exception) on the interface thread. A job that takes longer than the
// delay gets a small modal busy indicator, with the caller's text and a
// Cancel button; pressing Cancel (or Escape, or closing the indicator) sets
// the job's cancel flag, and the runner goes on waiting for the job to end.
// Until it ends, input to the program's other windows is dropped, so that
// nothing else starts meanwhile.
class BusyRunner
{
public:
    static constexpr int kDefaultDelayMs = 300;

    // The indicator's object names, for assistive tools and tests.
    static const char *const kIndicatorName;
    static const char *const kCancelName;
    static const char *const kTextName;

    BusyRunner(QWidget *parent, QString text);

    void setDelay(int milliseconds) { m_delay = milliseconds; }

    template <typename Job>
    auto run(Job job) -> std::invoke_result_t<Job, BusyJob &>
    {
        using Result = std::invoke_result_t<Job, BusyJob &>;
        if constexpr (std::is_void_v<Result>) {
            runOnThread([&job](BusyJob &busy) { job(busy); });
        } else {
            std::optional<Result> result;
            runOnThread([&job, &result](BusyJob &busy) { result.emplace(job(busy)); });
            return std::move(*result);
        }
    }

private:
    // Runs `work` on a thread of its own and waits for it with an event loop;
    // rethrows what it threw.
    void runOnThread(const std::function<void(BusyJob &)> &work);

    QWidget *m_parent;
    QString m_text;
    int m_delay = kDefaultDelayMs;
};

} // namespace forge
