// The strip's icons to assistive tools: a list of page tabs, one per page in
// the strip's order, with the tab of the page shown selected ("Weapon
// Settings, page tab, 4 of 9, selected"). The captions and the arrow say
// nothing the tabs do not, and are left out of the list.

#include "pages/WindowPages.h"

#include "controls/FixedScrollBox.h"
#include "controls/ImageControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaObject>

namespace forge {

namespace {

constexpr const char *TabListProperty = "forgePageTabList"; // on the strip's content
constexpr const char *TabIndexProperty = "forgePageTab";    // on an icon: its place from 0
constexpr const char *CurrentProperty = "forgeCurrentTab";  // on an icon: its page is shown

QList<QWidget *> tabsOf(const QWidget *list)
{
    QList<QWidget *> tabs(int(navEntries().size()), nullptr);
    for (QWidget *child : list->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QVariant index = child->property(TabIndexProperty);
        if (index.isValid() && index.toInt() >= 0 && index.toInt() < tabs.size())
            tabs[index.toInt()] = child;
    }
    tabs.removeAll(nullptr);
    return tabs;
}

class TabList : public QAccessibleWidget
{
public:
    explicit TabList(QWidget *list)
        : QAccessibleWidget(list, QAccessible::PageTabList)
    {
    }

    int childCount() const override { return int(tabsOf(widget()).size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> tabs = tabsOf(widget());
        return index >= 0 && index < tabs.size() ? QAccessible::queryAccessibleInterface(tabs[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(tabsOf(widget()).indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Pages");
        return QAccessibleWidget::text(t);
    }
};

class Tab : public QAccessibleWidget
{
public:
    explicit Tab(QWidget *icon)
        : QAccessibleWidget(icon, QAccessible::PageTab)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = widget()->property(CurrentProperty).toBool();
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &action) override
    {
        if (action == pressAction())
            QMetaObject::invokeMethod(widget(), "clicked");
    }
};

QAccessibleInterface *stripInterface(const QString &className, QObject *object)
{
    // Asked for each class of the object's, most derived first: the answer
    // is given at the first, the rest pass at once (every control of the
    // window comes by here, several times, as it is built).
    if (!object || className != QLatin1StringView(object->metaObject()->className()))
        return nullptr;
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    if (widget->property(TabListProperty).toBool())
        return new TabList(widget);
    if (qobject_cast<ImageControl *>(widget) && widget->property(TabIndexProperty).isValid())
        return new Tab(widget);
    return nullptr;
}

} // namespace

void makeStripTabList(QWidget *content)
{
    static const bool installed = [] {
        QAccessible::installFactory(stripInterface);
        return true;
    }();
    Q_UNUSED(installed);
    content->setProperty(TabListProperty, true);
}

void makeStripTab(QWidget *icon, int index)
{
    icon->setProperty(TabIndexProperty, index);
}

void markCurrentPage(FixedScrollBox *scrollBoxMain, const QWidget *page)
{
    for (const NavEntry &entry : navEntries()) {
        auto *icon = scrollBoxMain->content()->findChild<QWidget *>(QString::fromLatin1(entry.icon));
        if (!icon)
            continue;
        const bool current = page && page->objectName() == QLatin1String(entry.page);
        if (icon->property(CurrentProperty).toBool() == current)
            continue;
        icon->setProperty(CurrentProperty, current);
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(icon, changed);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace forge
