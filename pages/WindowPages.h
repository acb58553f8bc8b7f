#pragma once

#include "pages/Components.h"
#include "pages/PageTable.h"

#include <QStackedWidget>
#include <span>

namespace forge {

class FixedScrollBox;

// One icon of the navigation strip and what a click on it shows.
struct NavEntry
{
    const char *icon;      // ImageControl's object name
    const char *tooltip;
    const char *page;      // object name of the page made active
    const char *scrollBox; // object name of the page's scroll box put back to the top, or null
};

// The nine icons, top to bottom.
std::span<const NavEntry> navEntries();

// Builds the strip's content (icons, captions, the arrow `ImageArrow`) inside
// `ScrollBoxMain`, registering every control.
void buildNavigationStrip(FixedScrollBox *scrollBoxMain, ComponentList &components);

// To assistive tools the strip's content is a list of page tabs, and an
// icon the tab at `index` (from 0) in it; both before anything asks about
// them.
void makeStripTabList(QWidget *content);
void makeStripTab(QWidget *icon, int index);
// The tab of `page` becomes the selected one.
void markCurrentPage(FixedScrollBox *scrollBoxMain, const QWidget *page);
// Scrolls the strip by the least amount that shows an icon and its caption.
void showStripIcon(FixedScrollBox *scrollBoxMain, QWidget *icon);

// The control a page's Tab order starts with; null for a page without one.
QWidget *firstControl(const QWidget *page);

// Builds the nine pages, in order, as pages of `pageControl`, registering
// every control in creation order.
void buildPages(QStackedWidget *pageControl, ComponentList &components);

// Builds pages `first` to `last` (from 0, in page order) and appends them to
// `pageControl`, which must hold the pages before `first` already.
void buildPages(QStackedWidget *pageControl, ComponentList &components, int first, int last);

// How many pages the window has.
int pageCount();

} // namespace forge
