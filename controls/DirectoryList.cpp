#include "DirectoryList.h"

#include "DirectoryItemDelegate.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QIcon>

namespace forge {

namespace {

QString normalized(const QString &absolutePath)
{
    return QDir::toNativeSeparators(QDir::cleanPath(absolutePath));
}

bool samePath(const QString &a, const QString &b)
{
#ifdef Q_OS_WIN
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

bool canOpen(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir() || !info.isReadable())
        return false;
#ifndef Q_OS_WIN
    if (!info.isExecutable()) // a folder without search permission cannot be entered
        return false;
#endif
    return true;
}

} // namespace

DirectoryList::DirectoryList(QWidget *parent)
    : QListWidget(parent)
    , m_directory(normalized(QDir::currentPath()))
{
    setItemDelegate(new DirectoryItemDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemDoubleClicked, this, &DirectoryList::open);
    refresh();
}

QString DirectoryList::directory() const
{
    return m_directory;
}

bool DirectoryList::setDirectory(const QString &path)
{
    if (path.isEmpty())
        return true;
    // A relative path is taken from the program's current folder, never from
    // wherever the list happens to be, so one value always names one folder.
    const QString wanted =
        normalized(QDir::current().absoluteFilePath(QDir::fromNativeSeparators(path)));
    if (samePath(wanted, m_directory))
        return true;
    if (!canOpen(wanted))
        return false;
    m_directory = wanted;
    refresh();
    emit directoryChanged();
    return true;
}

void DirectoryList::refresh()
{
    clear();
    QStringList chain;
    QDir dir(QDir::fromNativeSeparators(m_directory));
    for (;;) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }

    // The program's own folder pictures: the style's would be looked up in
    // the desktop's icon themes, thousands of file tests on every refresh.
    const QIcon open(QStringLiteral(":/folder.svg"));
    const QIcon closed(QStringLiteral(":/folder-closed.svg"));
    const auto add = [this](const QString &path, const QString &name, const QIcon &icon,
                            int level) {
        auto *item = new QListWidgetItem(icon, name, this);
        item->setData(kPathRole, normalized(path));
        item->setData(DirectoryItemDelegate::kLevelRole, level);
        return item;
    };

    QListWidgetItem *current = nullptr;
    for (int level = 0; level < chain.size(); ++level) {
        const QString &path = chain.at(level);
        const QString name = level == 0 ? QDir::toNativeSeparators(path) : QFileInfo(path).fileName();
        current = add(path, name, open, level);
    }
    const QDir here(chain.constLast());
    const QStringList subfolders =
        here.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : subfolders)
        add(here.filePath(name), name, closed, int(chain.size()));
    setCurrentItem(current);
}

void DirectoryList::open(QListWidgetItem *item)
{
    if (!item)
        return;
    // A folder removed since the list was read drops out of it.
    if (!setDirectory(item->data(kPathRole).toString()))
        refresh();
}

void DirectoryList::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        open(currentItem());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace forge
