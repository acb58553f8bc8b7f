#pragma once

#include <QListWidget>

#include <functional>
#include <memory>
#include <optional>

namespace forge {

template <typename Receiver>
struct Mailbox;

// A folder chooser, one entry every 16 px: the current directory with its ancestors above it (the
// root first, each one indented a little more) and its immediate subfolders
// below it, sorted without regard to case. Double-clicking an entry, or Enter
// on it, makes it the current directory.
//
// The disk is never asked on the interface thread: whether a folder opens and
// what it holds are read on a thread of its own, and the list changes when the
// answer comes. A folder that never answers (a network mount whose server is
// gone) holds up nothing. Only the answer to the latest request counts: one
// that comes after a newer request was made is dropped. Only the one level of
// subfolders is read; the list does not watch the disk.
class DirectoryList : public QListWidget
{
    Q_OBJECT

public:
    // Each entry carries its directory, as directory() reports it.
    static constexpr int kPathRole = Qt::UserRole;

    // What the disk says of a folder: nothing when it cannot be opened (it is
    // missing, not a folder, or may not be read or entered), else the names
    // of its subfolders. Called on threads of their own; it may take any time.
    using FolderReader = std::function<std::optional<QStringList>(const QString &path)>;
    static FolderReader systemFolderReader();
    // Replaces how every list reads folders (a test's file system).
    static void setFolderReader(FolderReader reader);

    // Starts at the process's current directory.
    explicit DirectoryList(QWidget *parent = nullptr);
    ~DirectoryList() override;

    // Absolute, cleaned, with the platform's separators.
    QString directory() const;

    // Asks for a directory to become current (a relative path is taken from
    // the program's current folder, whatever the list shows). Empty text or
    // the current directory changes nothing and is answered at once, as
    // opened; anything else is answered when the disk has been asked:
    // answered() tells, and directoryChanged() follows an opened folder.
    void requestDirectory(const QString &path);

    // Reads the subfolders again; a request still awaited is dropped.
    void refresh();

    // Whether an answer is still awaited.
    bool isWaiting() const;

signals:
    // The answer to the latest request, with the path as it was asked for.
    void answered(const QString &requested, bool opened);
    void directoryChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // What a refusal leads to: answered(), answered() and reading the
    // current folder again (an entry that no longer opens), or nothing (the
    // current folder read again).
    enum class Refused { Tell, Refresh, Quiet };

    void request(const QString &path, Refused refused);
    void ask(const QString &requested, const QString &wanted, Refused refused);
    void read(quint64 request, const QString &requested, const QString &wanted, Refused refused,
              const std::optional<QStringList> &subfolders);
    void fill(const QStringList &subfolders);
    void open(QListWidgetItem *item);

    std::shared_ptr<Mailbox<DirectoryList>> m_mailbox;
    QString m_directory;
    quint64 m_request = 0;
    bool m_waiting = false;
};

} // namespace forge
