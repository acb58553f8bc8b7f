#include "DirectoryList.h"

#include "OffThread.h"
#include "DirectoryItemDelegate.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>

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

// The folder that holds `path` (cleaned, with /), from the text alone:
// nothing for a root ("/", "C:/", "//server/share").
std::optional<QString> parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || path == QLatin1String("/") || (path.size() == 3 && path.at(1) == QLatin1Char(':') && slash == 2))
        return std::nullopt;
    const QString parent = path.left(slash);
    if (parent.isEmpty())
        return QStringLiteral("/");
    if (parent.size() == 2 && parent.at(1) == QLatin1Char(':'))
        return parent + QLatin1Char('/');
    if (parent.startsWith(QLatin1String("//")) && parent.count(QLatin1Char('/')) < 3)
        return std::nullopt;
    return parent;
}

std::optional<QStringList> readFolder(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir() || !info.isReadable())
        return std::nullopt;
#ifndef Q_OS_WIN
    if (!info.isExecutable()) // a folder without search permission cannot be entered
        return std::nullopt;
#endif
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

DirectoryList::FolderReader &folderReader()
{
    static DirectoryList::FolderReader reader = readFolder;
    return reader;
}

} // namespace

DirectoryList::FolderReader DirectoryList::systemFolderReader()
{
    return readFolder;
}

void DirectoryList::setFolderReader(FolderReader reader)
{
    folderReader() = reader ? std::move(reader) : FolderReader(readFolder);
}

DirectoryList::DirectoryList(QWidget *parent)
    : QListWidget(parent)
    , m_mailbox(std::make_shared<Mailbox<DirectoryList>>())
    , m_directory(normalized(QDir::currentPath()))
{
    m_mailbox->receiver = this;
    setItemDelegate(new DirectoryItemDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemDoubleClicked, this, &DirectoryList::open);
    fill(QStringList());
    refresh();
}

DirectoryList::~DirectoryList()
{
    m_mailbox->close();
}

QString DirectoryList::directory() const
{
    return m_directory;
}

bool DirectoryList::isWaiting() const
{
    return m_waiting;
}

void DirectoryList::requestDirectory(const QString &path)
{
    request(path, Refused::Tell);
}

void DirectoryList::request(const QString &path, Refused refused)
{
    // A relative path is taken from the program's current folder, never from
    // wherever the list happens to be, so one value always names one folder.
    const QString wanted = path.isEmpty()
        ? m_directory
        : normalized(QDir::current().absoluteFilePath(QDir::fromNativeSeparators(path)));
    if (samePath(wanted, m_directory)) {
        ++m_request; // whatever was asked before is answered by this
        m_waiting = false;
        emit answered(path, true);
        return;
    }
    ask(path, wanted, refused);
}

void DirectoryList::refresh()
{
    ask(m_directory, m_directory, Refused::Quiet);
}

void DirectoryList::ask(const QString &requested, const QString &wanted, Refused refused)
{
    const quint64 request = ++m_request;
    m_waiting = true;
    const bool started = detached([reader = folderReader(), mailbox = m_mailbox, request, requested, wanted, refused] {
        std::optional<QStringList> subfolders;
        try {
            subfolders = reader(wanted);
        } catch (...) {
            // A folder that fails to answer does not open.
        }
        mailbox->post([=](DirectoryList *list) { list->read(request, requested, wanted, refused, subfolders); });
    });
    if (!started) // no thread to ask with: nothing opens
        QMetaObject::invokeMethod(
            this, [=, this] { read(request, requested, wanted, refused, std::nullopt); }, Qt::QueuedConnection);
}

void DirectoryList::read(quint64 request, const QString &requested, const QString &wanted, Refused refused,
                         const std::optional<QStringList> &subfolders)
{
    if (request != m_request)
        return; // a newer request was made since
    m_waiting = false;
    if (refused == Refused::Quiet) { // reading the current folder again
        fill(subfolders.value_or(QStringList()));
        return;
    }
    if (!subfolders) {
        emit answered(requested, false);
        if (refused == Refused::Refresh)
            refresh(); // a folder removed since the list was read drops out of it
        return;
    }
    const bool moved = !samePath(wanted, m_directory);
    m_directory = wanted;
    fill(*subfolders);
    emit answered(requested, true);
    if (moved)
        emit directoryChanged();
}

void DirectoryList::fill(const QStringList &subfolders)
{
    clear();
    QStringList chain;
    for (std::optional<QString> dir = QDir::fromNativeSeparators(m_directory); dir; dir = parentOf(*dir))
        chain.prepend(*dir);

    // The program's own folder pictures: the style's would be looked up in
    // the desktop's icon themes, thousands of file tests on every refresh.
    const QIcon open(QStringLiteral(":/folder.svg"));
    const QIcon closed(QStringLiteral(":/folder-closed.svg"));
    const auto add = [this](const QString &path, const QString &name, const QIcon &icon, int level) {
        auto *item = new QListWidgetItem(icon, name, this);
        item->setData(kPathRole, normalized(path));
        item->setData(DirectoryItemDelegate::kLevelRole, level);
        return item;
    };

    QListWidgetItem *current = nullptr;
    for (int level = 0; level < chain.size(); ++level) {
        const QString &path = chain.at(level);
        const QString name = level == 0 ? QDir::toNativeSeparators(path) : path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        current = add(path, name, open, level);
    }
    const QString here = chain.constLast();
    const QString prefix = here.endsWith(QLatin1Char('/')) ? here : here + QLatin1Char('/');
    for (const QString &name : subfolders)
        add(prefix + name, name, closed, int(chain.size()));
    setCurrentItem(current);
}

void DirectoryList::open(QListWidgetItem *item)
{
    if (item)
        request(item->data(kPathRole).toString(), Refused::Refresh);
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
