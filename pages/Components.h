#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

namespace forge {

// The shared behaviour a control takes part in. The page tables mark each
// control with it; the main window connects its event handlers by it, in one
// loop over the components.
enum class Behaviour {
    None,
    PairBox,        // a box of a Yes/No pair (partner found by Tag)
    NumericField,   // digits and "." only
    BrowseButton,   // fills the path field with the same Tag from the open-file dialog
    DirectoryField, // edit field of a directory picker
    DirectoryList,  // directory list of a directory picker
    NavIcon,        // an icon of the navigation strip
};

void setBehaviour(QWidget *control, Behaviour behaviour);
Behaviour behaviourOf(const QWidget *control);

// Every control of the main window, in creation order, found by object name.
class ComponentList
{
public:
    // Registers a control; its object name must be set (labels and bars may
    // have an empty name and are then only listed).
    void add(QWidget *control);

    const QList<QWidget *> &all() const { return m_all; }
    QWidget *find(const QString &name) const;

    template <typename T>
    T *get(const QString &name) const
    {
        return qobject_cast<T *>(find(name));
    }

private:
    QList<QWidget *> m_all;
    QHash<QString, QWidget *> m_byName; // the first control of each name, as it was when added
};

} // namespace forge
