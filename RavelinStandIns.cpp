// One undoable step, and going to a control: the plainest forms of both.

#include "RavelinMain.h"

#include "controls/ChoiceGroup.h"
#include "controls/FixedScrollBox.h"
#include "pages/WindowPages.h"

#include <QStackedWidget>

using namespace forge;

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
            showPageOf(required<QWidget>(QString::fromLatin1(entry.icon)), Qt::OtherFocusReason);
        break;
    }
    QWidget *target = control;
    if (auto *choice = qobject_cast<ChoiceGroup *>(control))
        target = choice->button(std::max(0, choice->itemIndex()));
    if (target)
        target->setFocus(Qt::OtherFocusReason); // a scroll box shows the control that takes the focus
}
