#pragma once

#include <QListWidget>

namespace forge {

// A folder chooser, one entry every 16 px: the current directory with its ancestors above it (the
// root first, each one indented a little more) and its immediate subfolders
// below it, sorted without regard to case. Double-clicking an entry, or Enter
// on it, makes it the current directory.
//
// Only the one level of subfolders is read, when the directory changes or on
// refresh(); the list does not watch the disk.
class DirectoryList : public QListWidget
{
    Q_OBJECT

public:
    // Each entry carries its directory, as directory() reports it.
    static constexpr int kPathRole = Qt::UserRole;

    // Starts at the process's current directory.
    explicit DirectoryList(QWidget *parent = nullptr);

    // Absolute, cleaned, with the platform's separators.
    QString directory() const;

    // Makes an existing directory that can be opened current (a relative path
    // is taken from the program's current folder, whatever the list shows)
    // and raises directoryChanged().
    // Empty text or the current directory changes nothing; both succeed.
    // Anything else fails and changes nothing.
    bool setDirectory(const QString &path);

    // Reads the subfolders again.
    void refresh();

signals:
    void directoryChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void open(QListWidgetItem *item);

    QString m_directory;
};

} // namespace forge
