#pragma once

#include <QComboBox>
#include <QPointer>

namespace forge {

class DirectoryList;

// The mounted volumes (those ready for use), each shown by its root path and,
// where it differs, its name. Linked to a DirectoryList, it shows the volume
// that holds the list's directory, and a volume the user chooses sends the
// list to that volume's root.
class DriveBox : public QComboBox
{
    Q_OBJECT

public:
    // Each entry carries its root path with the platform's separators.
    static constexpr int kRootRole = Qt::UserRole;

    explicit DriveBox(QWidget *parent = nullptr);

    void setDirectoryList(DirectoryList *list);
    DirectoryList *directoryList() const;

    // Reads the mounted volumes again.
    void refresh();

protected:
    void showPopup() override;

private:
    void followList();
    void choose(int index);
    int indexOfRoot(const QString &root) const;

    QPointer<DirectoryList> m_list;
    QMetaObject::Connection m_following;
};

} // namespace forge
