// Finding a setting (Ctrl+F) and going to its control.

#include "RavelinMain.h"

#include "controls/ChoiceGroup.h"
#include "controls/FindBox.h"
#include "controls/FixedScrollBox.h"
#include "controls/FlashFrame.h"
#include "controls/MotdGrid.h"
#include "pages/WindowPages.h"
#include "settings/Catalogue.h"
#include "settings/FindIndex.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <algorithm>

using namespace forge;

namespace {

// Drops every ampersand, so a caption held as "&Yes" can be compared with, and shown as, plain
// "Yes".
QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// The label as spoken with its group, without a box's own caption ("Yes").
QString contextOf(const QWidget *control)
{
    QString spoken = control->accessibleName();
    if (const auto *box = qobject_cast<const QAbstractButton *>(control)) {
        const QString caption = withoutMnemonic(box->text());
        // A box spoken as "Match Full Name Yes" with the caption "Yes" loses its last three
        // characters; simplified() below then removes the space left at the end.
        if (!caption.isEmpty() && spoken.endsWith(caption))
            spoken.chop(caption.size());
    }
    return spoken.simplified();
}

} // namespace

void TFormRavelin::installFindKeys()
{
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] { guarded([this] { FindSetting(); }); });
}

void TFormRavelin::FindSetting()
{
    // The index looks up controls on all pages, and the pages after the first are built only by
    // this call.
    completeStartup();
    // Built at the first search and kept from then on. It stores only names, labels and tips;
    // values change, so each search reads them through currentValueOf.
    if (!FFindIndex) {
        QList<FindEntry> entries;
        const auto pages = navEntries();
        for (const CatalogueRow &row : settingRows()) {
            const QString control = QString::fromLatin1(row.control);
            QWidget *widget = required<QWidget>(control);
            FindEntry entry;
            entry.control = control;
            entry.line = row.line;
            // The row's page number is used unchecked as a position in navEntries(), so the two
            // tables must agree in order.
            entry.page = QString::fromLatin1(pages[size_t(row.page)].tooltip);
            entry.label = QString::fromLatin1(row.label).simplified();
            entry.name = settingName(row);
            // Rows with a line number share one message grid, whose own name and tip could not
            // tell them apart. Their context stays empty, and the match list falls back to the
            // label.
            if (!row.line) {
                entry.context = contextOf(widget);
                entry.tip = widget->toolTip();
            }
            entries.append(std::move(entry));
        }
        FFindIndex = std::make_shared<const FindIndex>(std::move(entries));
    }
    if (!FFindBox) {
        FFindBox = new FindBox(this, [this](const QString &query) {
            QList<FindBox::Match> matches;
            // FFound holds entry positions in the same order as the matches returned, which lets
            // goToMatch turn the number of a chosen match back into its entry.
            FFound = FFindIndex->search(query, [this](qsizetype i) { return currentValueOf(i); });
            for (const qsizetype i : std::as_const(FFound)) {
                const FindEntry &entry = FFindIndex->entries()[i];
                QString detail = entry.name;
                if (!entry.tip.isEmpty())
                    detail += QStringLiteral(": ") + entry.tip;
                // The label with its group tells apart the many "Speed" rows.
                matches.append({entry.page, entry.context.isEmpty() ? entry.label : entry.context, currentValueOf(i),
                                detail});
            }
            return matches;
        },
        [this] {
            // Over the page area, inside its margins, leaving the strip and
            // the bottom bar in view.
            const QRect area = PageControlMain->geometry().adjusted(4, 4, -4, -4);
            // An area 400 high has 392 left inside the margins, and the box takes 210 of them; a
            // lower area is filled whole.
            return QRect(area.x(), area.y(), area.width(), std::min(area.height(), 210));
        });
        connect(FFindBox, &FindBox::chosen, this, [this](int match) { guarded([this, match] { goToMatch(match); }); });
    }
    FFindBox->open();
}

// Reads the value from the control as it stands now, saved or not. The position is one in
// FFindIndex, which must exist by then.
QString TFormRavelin::currentValueOf(qsizetype i) const
{
    const FindEntry &entry = FFindIndex->entries()[i];
    if (entry.line)
        return required<MotdGrid>(entry.control)->line(entry.line);
    const CatalogueRow *row = rowOfControl(entry.control);
    if (!row)
        return {};
    switch (row->kind) {
    case ValueKind::Text:
    case ValueKind::Number:
    case ValueKind::Path:
        return required<QLineEdit>(entry.control)->text().trimmed();
    case ValueKind::FlagOnIf1:
    case ValueKind::FlagOnUnless0:
        return required<QCheckBox>(entry.control)->isChecked() ? QStringLiteral("On") : QStringLiteral("Off");
    case ValueKind::PairYesIf1:
    case ValueKind::PairYesUnless0:
        // The value is the caption of whichever box is checked. Both may be unchecked, and then it
        // is empty.
        for (const char *name : {row->control, row->partner}) {
            auto *box = required<QCheckBox>(QString::fromLatin1(name));
            if (box->isChecked())
                return withoutMnemonic(box->text());
        }
        return {};
    case ValueKind::Index: {
        const int index = required<ChoiceGroup>(entry.control)->itemIndex();
        // The index is negative when nothing is chosen, so both ends are checked before the
        // choices are read.
        return index >= 0 && size_t(index) < row->choices.size() ? withoutMnemonic(QString::fromLatin1(row->choices[index]))
                                                                 : QString();
    }
    }
    return {};
}

void TFormRavelin::goToMatch(int match)
{
    if (match < 0 || match >= FFound.size())
        return;
    const FindEntry &entry = FFindIndex->entries()[FFound[match]];
    goToControl(entry.control);
    if (entry.line) {
        auto *grid = required<MotdGrid>(entry.control);
        grid->setCurrentCell(entry.line - 1, 1);
    }
}

// Also used by takeStep to show what an undo or redo changed on another page.
void TFormRavelin::goToControl(const QString &name)
{
    completeStartup();
    QWidget *control = required<QWidget>(name);
    QWidget *page = nullptr;
    // Climbs from the control to the ancestor that is itself a page of the stack. A control
    // outside the stack finds none, and the current page then stays.
    for (QWidget *w = control; w && !page; w = w->parentWidget()) {
        if (PageControlMain->indexOf(w) >= 0)
            page = w;
    }
    if (page) {
        for (const NavEntry &nav : navEntries()) {
            if (page->objectName() != QLatin1String(nav.page))
                continue;
            auto *icon = required<QWidget>(QString::fromLatin1(nav.icon));
            showStripIcon(ScrollBoxMain, icon);
            // This scrolls the page to its top and focuses its first control, so the scrolling and
            // focusing for the wanted control have to come afterwards.
            showPageOf(icon, Qt::OtherFocusReason);
            break;
        }
    }
    QWidget *target = control;
    if (const CatalogueRow *row = rowOfControl(name); row && isPair(row->kind)) {
        auto *yes = required<QCheckBox>(QString::fromLatin1(row->control));
        auto *no = required<QCheckBox>(QString::fromLatin1(row->partner));
        // The focus goes to the checked box of the pair, or to the first one when neither is
        // checked.
        target = no->isChecked() && !yes->isChecked() ? no : yes;
    } else if (auto *group = qobject_cast<ChoiceGroup *>(control); group && group->count() > 0) {
        // With nothing chosen the index is -1, which becomes 0, the first button.
        target = group->button(std::max(0, group->itemIndex()));
    }
    for (QWidget *w = control->parentWidget(); w; w = w->parentWidget()) {
        // Only the nearest enclosing scroll box is moved.
        if (auto *box = qobject_cast<FixedScrollBox *>(w)) {
            box->showControl(control);
            break;
        }
    }
    target->setFocus(Qt::ShortcutFocusReason); // a field selects its text, as after Tab
    // The flash marks the whole control, while the focus may be on a single button or the partner
    // box.
    FlashFrame::flash(control);
}
