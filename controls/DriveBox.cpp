#include "DriveBox.h"

#include "DirectoryList.h"

#include <QDir>
#include <QStorageInfo>

namespace forge {

namespace {

QString nativeRoot(const QString &rootPath)
{
    return QDir::toNativeSeparators(rootPath);
}

// Whether path lies in the folder root (or is it).
bool isUnder(const QString &path, const QString &root)
{
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    if (!path.startsWith(root, cs))
        return false;
    return path.size() == root.size() || root.endsWith(QDir::separator())
        || path.at(root.size()) == QDir::separator();
}

} // namespace

DriveBox::DriveBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false);
    connect(this, &QComboBox::activated, this, &DriveBox::choose);
    refresh();
}

void DriveBox::setDirectoryList(DirectoryList *list)
{
    if (m_following)
        disconnect(m_following);
    m_list = list;
    if (list)
        m_following = connect(list, &DirectoryList::directoryChanged, this, &DriveBox::followList);
    followList();
}

DirectoryList *DriveBox::directoryList() const
{
    return m_list;
}

void DriveBox::refresh()
{
    const QString shown = currentData(kRootRole).toString();
    clear();
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &volume : volumes) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = nativeRoot(volume.rootPath());
        const QString name = volume.displayName();
        const QString text = name.isEmpty() || nativeRoot(name) == root
            ? root
            : root + QStringLiteral(" [") + name + QLatin1Char(']');
        addItem(text, root);
    }
    if (m_list)
        followList();
    else
        setCurrentIndex(indexOfRoot(shown));
}

void DriveBox::showPopup()
{
    // Volumes come and go; the list is read again each time it opens.
    refresh();
    QComboBox::showPopup();
}

int DriveBox::indexOfRoot(const QString &root) const
{
    return root.isEmpty() ? -1 : findData(root, kRootRole);
}

void DriveBox::followList()
{
    if (!m_list) {
        setCurrentIndex(-1);
        return;
    }
    const QString directory = m_list->directory();
    int index = indexOfRoot(nativeRoot(QStorageInfo(directory).rootPath()));
    if (index < 0) {
        // Not a volume listed here (a path through a link, say): the listed
        // volume whose root holds the directory most closely.
        int longest = -1;
        for (int i = 0; i < count(); ++i) {
            const QString root = itemData(i, kRootRole).toString();
            if (root.size() > longest && isUnder(directory, root)) {
                longest = int(root.size());
                index = i;
            }
        }
    }
    setCurrentIndex(index);
}

void DriveBox::choose(int index)
{
    const QString root = itemData(index, kRootRole).toString();
    if (m_list && !root.isEmpty() && !m_list->setDirectory(root))
        followList(); // a volume that cannot be opened: show the list's own again
}

} // namespace forge
