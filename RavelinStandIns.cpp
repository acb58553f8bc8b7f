// One undoable step, and going to a control: the plainest forms of both.

#include "RavelinMain.h"

#include "controls/ChoiceGroup.h"
#include "controls/FixedScrollBox.h"
#include "pages/WindowPages.h"

#include <QStackedWidget>
#include <algorithm>
#include <stdexcept>

using namespace forge;

namespace {

// A control of the window by name, of the kind asked for.
template <typename T>
T *widgetOf(const ComponentList &components, const QString &name)
{
    T *control = components.get<T>(name);
    if (!control)
        throw std::logic_error("the window has no control " + name.toStdString() + " of the expected kind");
    return control;
}

} // namespace

void TFormRavelin::asOneStep(const QString &, const std::function<void()> &change)
{
    change();
}

void TFormRavelin::goToControl(const QString &name)
{
    completeStartup();
    QWidget *control = FComponents.find(name);
    if (!control)
        return;
    for (const NavEntry &entry : navEntries()) {
        QWidget *page = FComponents.find(QString::fromLatin1(entry.page));
        if (!page || !page->isAncestorOf(control))
            continue;
        if (PageControlMain->currentWidget() != page)
            showPageOf(widgetOf<QWidget>(FComponents, QString::fromLatin1(entry.icon)), Qt::OtherFocusReason);
        break;
    }
    QWidget *target = control;
    if (auto *choice = qobject_cast<ChoiceGroup *>(control))
        target = choice->button(std::max(0, choice->itemIndex()));
    if (target)
        target->setFocus(Qt::OtherFocusReason); // a scroll box shows the control that takes the focus
}
