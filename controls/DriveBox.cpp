#include "DriveBox.h"

#include "DirectoryList.h"
#include "VolumeList.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QDir>

#include <algorithm>

namespace forge {

namespace {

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

// What assistive tools are told about a drive box. Qt's own combo box
// reports its current entry as its name on Unix; this one reports the name
// the window gives the box, and the entry as its value.
class DriveBoxAccessible : public QAccessibleWidget
{
public:
    explicit DriveBoxAccessible(DriveBox *box)
        : QAccessibleWidget(box, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == box()->view() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    DriveBox *box() const { return static_cast<DriveBox *>(widget()); }
};

QAccessibleInterface *driveBoxAccessible(const QString &, QObject *object)
{
    if (auto *box = qobject_cast<DriveBox *>(object))
        return new DriveBoxAccessible(box);
    return nullptr;
}

} // namespace

DriveBox::DriveBox(QWidget *parent)
    : QComboBox(parent)
{
    static const bool accessible = [] {
        QAccessible::installFactory(driveBoxAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setEditable(false);
    connect(this, &QComboBox::activated, this, &DriveBox::choose);
    VolumeList *volumes = VolumeList::instance();
    connect(volumes, &VolumeList::changed, this, &DriveBox::showVolumes);
    showVolumes();
    volumes->start();
}

void DriveBox::setDirectoryList(DirectoryList *list)
{
    if (m_following)
        disconnect(m_following);
    if (m_refused)
        disconnect(m_refused);
    m_list = list;
    if (list) {
        m_following = connect(list, &DirectoryList::directoryChanged, this, &DriveBox::followList);
        // A volume that cannot be opened: the box shows the list's own again.
        m_refused = connect(list, &DirectoryList::answered, this, [this](const QString &, bool opened) {
            if (!opened)
                followList();
        });
    }
    followList();
}

DirectoryList *DriveBox::directoryList() const
{
    return m_list;
}

void DriveBox::refresh()
{
    VolumeList::instance()->refresh();
}

void DriveBox::showVolumes()
{
    const QString shown = currentData(kRootRole).toString();
    const QList<Volume> volumes = VolumeList::instance()->volumes();
    // Entries are removed and inserted in place, so that an open list keeps
    // its place while volumes answer.
    for (int i = count() - 1; i >= 0; --i) {
        const QString root = itemData(i, kRootRole).toString();
        if (std::none_of(volumes.begin(), volumes.end(), [&](const Volume &v) { return v.root == root; }))
            removeItem(i);
    }
    for (int i = 0; i < volumes.size(); ++i) {
        const Volume &volume = volumes.at(i);
        const QString text = volume.name.isEmpty() || volume.name == volume.root
            ? volume.root
            : volume.root + QStringLiteral(" [") + volume.name + QLatin1Char(']');
        if (i < count() && itemData(i, kRootRole).toString() == volume.root)
            setItemText(i, text);
        else
            insertItem(i, text, volume.root);
    }
    if (m_list)
        followList();
    else
        setCurrentIndex(indexOfRoot(shown));
}

void DriveBox::showPopup()
{
    // Volumes come and go; they are asked again each time the list opens.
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
    // The listed volume whose root holds the directory most closely; the
    // directory's own volume is not asked, as it may not answer.
    const QString directory = m_list->directory();
    int index = -1;
    qsizetype longest = -1;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i, kRootRole).toString();
        if (root.size() > longest && isUnder(directory, root)) {
            longest = root.size();
            index = i;
        }
    }
    setCurrentIndex(index);
}

void DriveBox::choose(int index)
{
    const QString root = itemData(index, kRootRole).toString();
    if (m_list && !root.isEmpty())
        m_list->requestDirectory(root);
}

} // namespace forge
