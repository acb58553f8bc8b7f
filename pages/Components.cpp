#include "pages/Components.h"

#include <QVariant>

namespace forge {

namespace {
constexpr const char *BehaviourProperty = "forgeBehaviour";
}

void setBehaviour(QWidget *control, Behaviour behaviour)
{
    control->setProperty(BehaviourProperty, int(behaviour));
}

Behaviour behaviourOf(const QWidget *control)
{
    // A control that was never marked has no such property; its invalid QVariant converts to 0,
    // which is Behaviour::None.
    return Behaviour(control->property(BehaviourProperty).toInt());
}

void ComponentList::add(QWidget *control)
{
    m_all.append(control);
    if (const QString name = control->objectName(); !name.isEmpty() && !m_byName.contains(name))
        m_byName.insert(name, control);
}

QWidget *ComponentList::find(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    // A control renamed since it was added is found by the walk.
    if (QWidget *control = m_byName.value(name); control && control->objectName() == name)
        return control;
    for (QWidget *control : m_all) {
        if (control->objectName() == name)
            return control;
    }
    return nullptr;
}

} // namespace forge
