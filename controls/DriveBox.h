#pragma once

#include <QComboBox>
#include <QPointer>

namespace forge {

class DirectoryList;

// The mounted volumes (those ready for use), each shown by its root path and,
// where it has one, its name. The volumes come from the shared VolumeList: an
// entry appears when its volume answers, so a dead volume never holds up the
// window. Linked to a DirectoryList, it shows the volume that holds the
// list's directory, and a volume the user chooses sends the list to that
// volume's root.
//
// A screen reader hears the box by its accessible name and its entry as its
// value.
class DriveBox : public QComboBox
{
    Q_OBJECT

public:
    // Each entry carries its root path with the platform's separators.
    static constexpr int kRootRole = Qt::UserRole;

    explicit DriveBox(QWidget *parent = nullptr);

    void setDirectoryList(DirectoryList *list);
    DirectoryList *directoryList() const;

    // Asks the volumes again; entries change as they answer.
    void refresh();

    // Asks the volumes again and opens the list with those known so far.
    void showPopup() override;

private:
    void showVolumes();
    void followList();
    void choose(int index);
    int indexOfRoot(const QString &root) const;

    QPointer<DirectoryList> m_list;
    QMetaObject::Connection m_following;
    QMetaObject::Connection m_refused;
};

} // namespace forge
