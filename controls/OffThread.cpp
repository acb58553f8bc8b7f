/*
 * Opens and closes the mailbox along with its relay, and holds the one file probe shared by all
 * callers.
 */
#include "OffThread.h"

#include "os/FileCheck.h"

namespace forge {

AnswerRelay::AnswerRelay(QObject *asker)
    : QObject(asker)
    , mailbox(std::make_shared<Mailbox<AnswerRelay>>())
{
    mailbox->receiver = this;
}

AnswerRelay::~AnswerRelay()
{
    mailbox->close();
}

namespace {

FileProbe &probe()
{
    static FileProbe current = fileExists;
    return current;
}

} // namespace

FileProbe fileProbe()
{
    return probe();
}

void setFileProbe(FileProbe replacement)
{
    // An empty function would throw when called, so fileExists takes its place.
    probe() = replacement ? std::move(replacement) : FileProbe(fileExists);
}

} // namespace forge
