#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace forge {

template <typename Receiver>
struct Mailbox;

// A mounted volume that is ready for use.
struct Volume
{
    QString root; // with the platform's separators
    QString name; // its label; empty when it has none
};

// Where the volumes come from. Listing the mount points reads a table and
// returns at once; asking a volume about itself goes to the volume and may
// take any time, or never end (a network mount whose server is gone). Both
// are called on threads of their own, never on the interface thread.
struct VolumeSource
{
    std::function<QStringList()> roots;
    // Nothing for a mount point that is not a volume to show (not ready, or
    // a pseudo file system).
    std::function<std::optional<Volume>(const QString &root)> probe;
};

// The operating system's volumes.
VolumeSource systemVolumeSource();

// The mounted volumes, shared by every drive box and found without ever
// blocking the interface thread: the mount points are listed on a thread of
// its own and each volume is asked on another, so a volume enters the list
// (changed()) as soon as it answers and one that never answers holds up
// nothing. The threads are detached: nothing waits for them, and an answer
// that arrives after the list is gone is dropped.
class VolumeList : public QObject
{
    Q_OBJECT

public:
    // The one list of the application; it lives as long as the application.
    static VolumeList *instance();

    // Replaces where the volumes come from, forgetting the volumes known so
    // far; answers still on their way from the old source are dropped.
    static void setSource(VolumeSource source);

    ~VolumeList() override;

    // The volumes that have answered, in the order of the mount table.
    QList<Volume> volumes() const;

    // Lists the mount points and asks each volume, unless done before.
    void start();
    // Lists the mount points again and asks again every volume that is not
    // still answering an earlier question.
    void refresh();

signals:
    void changed();

private:
    struct Entry
    {
        QString root; // as the mount table lists it
        Volume volume;
    };

    explicit VolumeList(QObject *parent);
    void listed(quint64 generation, const QStringList &roots);
    void answered(quint64 generation, const QString &root, const std::optional<Volume> &volume);
    void probe(const QString &root);

    std::shared_ptr<Mailbox<VolumeList>> m_mailbox;
    VolumeSource m_source;
    quint64 m_generation = 0;
    bool m_started = false;
    QStringList m_roots;
    QList<Entry> m_volumes;
    QSet<QString> m_asking;
};

} // namespace forge
