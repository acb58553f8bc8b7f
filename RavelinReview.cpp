// The main window's marks of changed settings, the review of them (Ctrl+D)
// and the reset and revert entries of the controls' context menus.

#include "RavelinMain.h"

#include "controls/ChangeMark.h"
#include "controls/ChoiceGroup.h"
#include "controls/ImageControl.h"
#include "controls/MotdGrid.h"
#include "controls/ReviewDialog.h"
#include "pages/PageTable.h"
#include "pages/WindowPages.h"
#include "settings/PendingChanges.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <memory>
#include <stdexcept>

using namespace forge;

namespace {

// Hands an object's events to a function, which says whether it took them.
class EventHook : public QObject
{
public:
    using Handler = std::function<bool(QObject *, QEvent *)>;
    // The parent owns the hook, so it lives as long as the window. The handler may keep the
    // window's `this`, because the hook goes no later than the QObject part of its parent.
    EventHook(QObject *parent, Handler handler) : QObject(parent), m_handler(std::move(handler)) {}

    // True ends the event here and the watched object never sees it; false passes it on as if the
    // hook were absent.
    bool eventFilter(QObject *watched, QEvent *event) override { return m_handler(watched, event); }

private:
    Handler m_handler;
};

const QString Changed = QStringLiteral("changed");
// Set on a field's menu once it has been hooked, so that a second polish event for the same menu
// does not add the entries twice.
constexpr const char *ExtendedProperty = "forgeChangeActions";
const QString MessageGrid = QStringLiteral("StringGridMOTD");

// A value in a menu or a list: whole when short, else cut.
QString cut(const QString &text)
{
    // A text of 40 characters stays whole; one of 41 becomes its first 40 and an ellipsis.
    return text.size() > 40 ? text.left(40) + QStringLiteral("…") : text;
}

// Text in a menu entry shows its "&" as written.
QString forMenu(QString text)
{
    // Qt reads a single "&" in an action's text as the mark of a mnemonic, so a value "A&B" has to
    // be passed as "A&&B".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString pageTitle(PageId page)
{
    for (const PageTable *table : pageTables()) {
        if (table->page == page)
            return QString::fromLatin1(table->title);
    }
    return {};
}

std::optional<PageId> pageOfEntry(const NavEntry &entry)
{
    // The table's name and the entry's page are compared by their characters. An entry that
    // matches no table gives nullopt, and its strip icon then gets no badge.
    for (const PageTable *table : pageTables()) {
        if (QLatin1String(table->name) == QLatin1String(entry.page))
            return table->page;
    }
    return std::nullopt;
}

void describe(QWidget *control, const QString &description)
{
    // An empty description clears whatever was there, so the marks own this property of the
    // controls they cover. The comparison spares a refresh that changes nothing from setting it
    // again.
    if (control && control->accessibleDescription() != description)
        control->setAccessibleDescription(description);
}

} // namespace

void TFormRavelin::installReviewKeys()
{
    auto *review = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    connect(review, &QShortcut::activated, this, [this] { guarded([this] { ReviewChanges(); }); });
    // A field's own Ctrl+D (deleting a character, on X11) gives way to the
    // window's.
    qApp->installEventFilter(new EventHook(this, [this](QObject *watched, QEvent *event) {
        // Qt sends ShortcutOverride to the focused widget before it tries the shortcuts; a widget
        // that accepts it gets the key as ordinary typing. That is the moment to step in.
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        // The filter sits on the application and sees the events of its other windows too, hence
        // the window test. The keypad flag is masked out, while Ctrl+Shift+D fails the comparison
        // and is left alone.
        if (key->key() != Qt::Key_D || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier || !widget
            || widget->window() != this)
            return false;
        // Both lines are needed: returning true keeps the field from accepting the event, and
        // leaving it ignored tells Qt to go on to the shortcut.
        event->ignore();
        return true;
    }));
}

void TFormRavelin::installChangeMarks()
{
    FMarksTimer = new QTimer(this);
    FMarksTimer->setSingleShot(true);
    // At zero the timer fires once the events already waiting are handled, so a load that changes
    // dozens of controls costs one refresh instead of dozens.
    FMarksTimer->setInterval(0);
    connect(FMarksTimer, &QTimer::timeout, this, [this] { guarded([this] { updateChangeMarks(); }); });

    // The reset and revert entries: added to a field's own menu as it
    // opens, the only menu of a box, a choice, a folder list or a message
    // row.
    auto targets = std::make_shared<QHash<const QObject *, int>>(); // the setting of each control
    auto *menus = new EventHook(this, [this, targets](QObject *watched, QEvent *event) {
        // A line edit creates its context menu as its own child. ChildPolished comes when that
        // child is fully built, so the cast to QMenu works; at ChildAdded it might still be under
        // construction.
        if (event->type() == QEvent::ChildPolished) {
            auto *field = qobject_cast<QLineEdit *>(watched);
            auto *menu = qobject_cast<QMenu *>(static_cast<QChildEvent *>(event)->child());
            if (field && menu && !menu->property(ExtendedProperty).toBool()) {
                menu->setProperty(ExtendedProperty, true);
                const int index = settingIndexOf(field->objectName());
                // The entries wait for aboutToShow so that they follow the field's own actions and
                // reflect the values of that moment. The single-shot connection keeps a menu shown
                // again from getting them twice.
                connect(
                    menu, &QMenu::aboutToShow, this,
                    [this, menu, index] { guarded([&] { addChangeActions(menu, index, true); }); },
                    Qt::SingleShotConnection);
            }
            return false;
        }
        // Line edits open their own menu, which the branch above extends; a second menu here would
        // replace it.
        if (event->type() != QEvent::ContextMenu || qobject_cast<QLineEdit *>(watched))
            return false;
        const auto *request = static_cast<QContextMenuEvent *>(event);
        int index = -1;
        auto *grid = FComponents.get<MotdGrid>(MessageGrid);
        if (grid && (watched == grid || watched == grid->viewport())) {
            // The position counts only for a mouse click on the viewport, whose coordinates rowAt
            // expects; a menu asked for by keyboard goes to the current row. A click below the
            // last row gives -1 and opens no menu.
            index = request->reason() == QContextMenuEvent::Mouse && watched == grid->viewport()
                        ? grid->rowAt(request->pos().y())
                        : grid->currentRow(); // the message row is the setting of lines 1 to 16
        } else {
            index = targets->value(watched, -1);
        }
        if (index < 0)
            return false;
        auto *menu = new QMenu(this);
        // popup() returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        bool any = false;
        // An error caught by guarded() leaves `any` false, so the unfinished menu is deleted below
        // and the event goes on to the control.
        guarded([&] { any = addChangeActions(menu, index, false); });
        if (!any) {
            delete menu;
            return false;
        }
        menu->popup(request->globalPos());
        return true;
    });

    // `targets` is shared because the event hook goes on reading it long after this function and
    // its lambdas are gone.
    const auto follow = [this, menus, targets](QWidget *control) {
        control->installEventFilter(menus);
        targets->insert(control, settingIndexOf(control->objectName()));
        if (auto *field = qobject_cast<QLineEdit *>(control))
            connect(field, &QLineEdit::textChanged, this, &TFormRavelin::scheduleChangeMarks);
        else if (auto *box = qobject_cast<QCheckBox *>(control))
            connect(box, &QCheckBox::toggled, this, &TFormRavelin::scheduleChangeMarks);
        else if (auto *choice = qobject_cast<ChoiceGroup *>(control))
            connect(choice, &ChoiceGroup::itemIndexChanged, this, &TFormRavelin::scheduleChangeMarks);
    };
    for (const CatalogueRow &row : catalogue()) {
        follow(required<QWidget>(QString::fromLatin1(row.control)));
        // Both boxes of a pair are followed, so the menu opens on either one.
        if (row.partner)
            follow(required<QWidget>(QString::fromLatin1(row.partner)));
    }
    // A folder list and its drive box stand for their field's setting.
    for (const DirectoryPickerEntry &picker : directoryPickers()) {
        const int index = settingIndexOf(QString::fromLatin1(picker.field));
        auto *list = required<QAbstractItemView>(QString::fromLatin1(picker.list));
        // The viewport is hooked along with the list, since mouse events in an item view arrive
        // there. These parts get only the menu; none of their signals schedules the marks.
        for (QWidget *part : {static_cast<QWidget *>(list), list->viewport(), required<QWidget>(QString::fromLatin1(picker.drive))}) {
            part->installEventFilter(menus);
            targets->insert(part, index);
        }
    }
    auto *grid = required<MotdGrid>(MessageGrid);
    grid->installEventFilter(menus);
    grid->viewport()->installEventFilter(menus);
    connect(grid, &QTableWidget::itemChanged, this, &TFormRavelin::scheduleChangeMarks);
    connect(grid, &MotdGrid::rowMoved, this, &TFormRavelin::scheduleChangeMarks);
    // The line marks are children of the grid's parent and do not scroll with the rows, so each
    // scroll has to place them again. What is changed stays the same, so nothing is compared anew.
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { guarded([this] { placeLineMarks(); }); });
    scheduleChangeMarks();
}

void TFormRavelin::scheduleChangeMarks()
{
    // The timer is null until installChangeMarks has run, and a call before that does nothing. A
    // running timer is left alone, so repeated calls fold into one refresh.
    if (FMarksTimer && !FMarksTimer->isActive())
        FMarksTimer->start();
}

void TFormRavelin::updateChangeMarks()
{
    // A save's thread has the file until it ends; the save's end schedules
    // the marks again.
    if (!FMarksTimer || FSaving)
        return;
    // Reverts and resets call this directly; stopping the timer drops a refresh that their control
    // signals have scheduled, as this run covers it.
    FMarksTimer->stop();
    PendingChanges pending(FConfigFile.get(), *this);
    QSet<PageId> pages;
    FLineChanged = QList<bool>(MotdLineCount, false);
    const int count = int(settingRows().size());
    for (int i = 0; i < count; ++i) {
        const SettingChange change = pending.at(i);
        const CatalogueRow &row = *change.row;
        // The page is noted before the message lines leave the loop below, so that a changed line
        // also puts a badge on its page's icon.
        if (change.changed)
            pages.insert(row.page);
        if (row.line) {
            FLineChanged[row.line - 1] = change.changed;
            continue;
        }
        QWidget *control = required<QWidget>(QString::fromLatin1(row.control));
        // The reference makes the new bar land in the hash, which starts each setting at null. A
        // bar is made at its setting's first change, placed once, and from then on only shown or
        // hidden.
        ChangeBar *&bar = FChangeBars[i];
        if (change.changed && !bar) {
            bar = new ChangeBar(control->parentWidget());
            bar->setGeometry(changeBarPlace(control));
        }
        if (bar)
            bar->setVisible(change.changed);
        describe(control, change.changed ? Changed : QString());
        if (row.partner)
            describe(required<QWidget>(QString::fromLatin1(row.partner)), change.changed ? Changed : QString());
    }
    // This has to follow the loop, which fills the FLineChanged flags it reads.
    placeLineMarks();
    describe(required<QWidget>(MessageGrid), FLineChanged.contains(true) ? Changed : QString());

    for (const NavEntry &entry : navEntries()) {
        QWidget *icon = required<QWidget>(QString::fromLatin1(entry.icon));
        const std::optional<PageId> page = pageOfEntry(entry);
        const bool changed = page && pages.contains(*page);
        ChangeBadge *&badge = FChangeBadges[icon];
        if (changed && !badge) {
            const auto *image = qobject_cast<ImageControl *>(icon);
            // The badge is given the picture's size in device independent pixels: a picture 64
            // pixels wide at a ratio of 2 counts as 32. An icon that is no ImageControl gives its
            // widget size.
            badge = new ChangeBadge(icon, image ? image->picture().deviceIndependentSize().toSize() : icon->size());
        }
        if (badge)
            badge->setVisible(changed);
        describe(icon, changed ? QStringLiteral("holds changed settings") : QString());
    }
    // A hidden dialog is not kept up to date; ReviewChanges fills it again before showing it.
    if (FReviewDialog && FReviewDialog->isVisible())
        FReviewDialog->setRows(reviewRows());
}

void TFormRavelin::placeLineMarks()
{
    auto *grid = required<MotdGrid>(MessageGrid);
    // The list is filled with nulls once, so that a row number can index it before its bar exists.
    while (FLineBars.size() < MotdGrid::kRows)
        FLineBars << nullptr;
    const QRect view = grid->viewport()->rect();
    for (int row = 0; row < MotdGrid::kRows; ++row) {
        ChangeBar *&bar = FLineBars[row];
        // The size test covers a scroll that comes before the first refresh, when FLineChanged is
        // still empty.
        const bool changed = row < FLineChanged.size() && FLineChanged[row];
        // Clipping to the viewport gives a half scrolled row a bar of only its visible height, and
        // a row out of view an empty rectangle, which hides its bar.
        const QRect cell = grid->visualRect(grid->model()->index(row, 0)).intersected(view);
        if (!changed || cell.isEmpty()) {
            if (bar)
                bar->hide();
            continue;
        }
        if (!bar)
            bar = new ChangeBar(grid->parentWidget());
        // The cell is in viewport coordinates but the bar lives in the grid's parent, so its top
        // has to be mapped across.
        const int top = grid->viewport()->mapTo(grid->parentWidget(), cell.topLeft()).y();
        bar->setGeometry(changeBarBeside(grid, top, cell.height()));
        bar->show();
    }
}

bool TFormRavelin::addChangeActions(QMenu *menu, int index, bool separated)
{
    // The comparison is made afresh for each menu, so the entries match the controls as they are
    // when it opens.
    const SettingChange change = PendingChanges(FConfigFile.get(), *this).at(index);
    if (!change.row)
        return false;
    bool added = false;
    // The separator goes in just before the first entry, so a field's menu that gains nothing ends
    // without a stray line.
    const auto entry = [&](const QString &text, const char *name) {
        if (!added && separated)
            menu->addSeparator();
        added = true;
        QAction *action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    if (change.row->defaultValue) {
        const QString value = QString::fromLatin1(change.row->defaultValue);
        QAction *reset = entry(QStringLiteral("Reset to default (%1)").arg(forMenu(value)), "ActionResetToDefault");
        // With the default already in the control the entry stays visible but greyed, so the
        // operator can still read what the default is.
        reset->setEnabled(change.yours != value);
        // The action fires after this function has returned, so it captures the index by value and
        // not `change`, which is gone by then.
        connect(reset, &QAction::triggered, this, [this, index] { guarded([&] { resetSetting(index); }); });
    }
    // Without a baseline there is no file value to return to, so the entry is left out altogether,
    // unlike the greyed reset.
    if (change.revertible() && FConfigFile && FConfigFile->hasBaseline()) {
        QAction *revert = entry(QStringLiteral("Revert to file value (%1)")
                                    .arg(forMenu(shownState(*change.row, change.inFile, change.filePresent))),
                                "ActionRevertToFile");
        connect(revert, &QAction::triggered, this, [this, index] { guarded([&] { revertSetting(index); }); });
    }
    // The caller throws away a menu of its own when this is false.
    return added;
}

QString TFormRavelin::shownState(const CatalogueRow &row, const QString &state, bool present)
{
    // A missing value has two readings: a file is loaded but lacks the setting, or there is no
    // loaded file to compare with.
    if (!present)
        return FConfigFile && FConfigFile->hasBaseline() ? QStringLiteral("(not in the file)")
                                                         : QStringLiteral("(nothing loaded)");
    if (row.line || isField(row.kind))
        return state.isEmpty() ? QStringLiteral("(empty)") : cut(state);
    // Boxes and pairs hold their state as text, and only "1" counts as on.
    const bool on = state == QLatin1String("1");
    switch (row.kind) {
    case ValueKind::FlagOnIf1:
    case ValueKind::FlagOnUnless0:
        return on ? QStringLiteral("checked") : QStringLiteral("unchecked");
    case ValueKind::PairYesIf1:
    case ValueKind::PairYesUnless0:
        // As the pair's boxes say it: Yes or No, True or False.
        return required<QCheckBox>(QString::fromLatin1(on ? row.control : row.partner))->text();
    case ValueKind::Index: {
        // With three choices "2" shows the third, while "3" and "-1" show "(none)". Text that is
        // no number becomes 0 and so shows the first choice.
        const int choice = state.toInt();
        return choice >= 0 && size_t(choice) < row.choices.size() ? QString::fromLatin1(row.choices[size_t(choice)])
                                                                   : QStringLiteral("(none)");
    }
    default:
        return state;
    }
}

QList<ReviewRow> TFormRavelin::reviewRows()
{
    QList<ReviewRow> rows;
    const bool loaded = FConfigFile && FConfigFile->hasBaseline();
    for (const SettingChange &change : PendingChanges(FConfigFile.get(), *this).list()) {
        const CatalogueRow &row = *change.row;
        ReviewRow shown;
        // The dialog hands this id back in its requests, where it serves again as the position in
        // settingRows().
        shown.id = change.index;
        shown.page = pageTitle(row.page);
        // A field or a box is named with its group, as a screen reader says it.
        QString label = QString::fromLatin1(row.label).trimmed();
        // The label "Name:" is listed as "Name".
        if (label.endsWith(QLatin1Char(':')))
            label.chop(1);
        if (!row.line && (isField(row.kind) || row.kind == ValueKind::FlagOnIf1 || row.kind == ValueKind::FlagOnUnless0)) {
            const QString spoken = required<QWidget>(QString::fromLatin1(row.control))->accessibleName();
            if (!spoken.isEmpty())
                label = spoken;
        }
        shown.setting = label;
        shown.key = settingName(row);
        shown.fileValue = shownState(row, change.inFile, change.filePresent);
        // The control always has a value, so this side is passed as present; only the file's side
        // can be missing.
        shown.yourValue = shownState(row, change.yours, true);
        shown.conflict = change.conflict();
        shown.revertible = change.revertible() && loaded;
        // The value as loaded is worked out only when the file on disk has changed since; the
        // plain "Changed" status has no use for it.
        const QString was = change.onDisk ? shownState(row, change.loaded, true) : QString();
        // The conflict is tested first because the operator's side has changed there too, and the
        // plain "Changed" would hide that the file moved as well.
        if (change.conflict())
            shown.status = QStringLiteral("Conflict: both changed (was %1)").arg(was);
        else if (change.changed)
            shown.status = QStringLiteral("Changed");
        else
            shown.status = QStringLiteral("Changed on disk (was %1)").arg(was);
        rows << shown;
    }
    return rows;
}

void TFormRavelin::ReviewChanges()
{
    completeStartup();
    // The dialog is made and connected once and then reused; connecting at each opening would run
    // every request several times.
    if (!FReviewDialog) {
        FReviewDialog = new ReviewDialog(this);
        connect(FReviewDialog, &ReviewDialog::revertRequested, this, [this](const QList<int> &ids) {
            guarded([&] {
                // One step around the whole loop lets a single undo bring back all the selected
                // settings.
                asOneStep(QStringLiteral("Revert"), [&] {
                    PendingChanges pending(FConfigFile.get(), *this);
                    for (int id : ids)
                        pending.revert(id);
                });
                // The direct call refreshes the open dialog's rows at once instead of waiting for
                // the timer.
                updateChangeMarks();
            });
        });
        connect(FReviewDialog, &ReviewDialog::revertAllRequested, this, [this] { guarded([this] { revertAllSettings(); }); });
        connect(FReviewDialog, &ReviewDialog::goToRequested, this, [this](int id) {
            guarded([&] {
                // The request comes from the dialog's window, so the main window is activated
                // before a control in it is given the focus.
                activateWindow();
                const CatalogueRow &row = settingRows()[size_t(id)];
                goToControl(row.line ? MessageGrid : QString::fromLatin1(row.control));
                if (row.line)
                    required<MotdGrid>(MessageGrid)->setCurrentCell(row.line - 1, 1);
            });
        });
    }
    // The rows are set at every opening, because refreshes skip the dialog while it is hidden.
    FReviewDialog->setRows(reviewRows());
    FReviewDialog->show();
    FReviewDialog->raise();
    FReviewDialog->activateWindow();
}

void TFormRavelin::revertSetting(int index)
{
    completeStartup();
    // The marks are updated after the step is closed, so that they compare the control's new
    // value.
    asOneStep(QStringLiteral("Revert to file value"), [&] { PendingChanges(FConfigFile.get(), *this).revert(index); });
    updateChangeMarks();
}

void TFormRavelin::revertAllSettings()
{
    completeStartup();
    asOneStep(QStringLiteral("Revert All Changes"), [&] { PendingChanges(FConfigFile.get(), *this).revertAll(); });
    updateChangeMarks();
}

void TFormRavelin::resetSetting(int index)
{
    completeStartup();
    // This takes the same path as a revert, so a reset can be undone in the same way and may
    // itself leave the setting marked, when the default differs from the file's value.
    asOneStep(QStringLiteral("Reset to default"), [&] { PendingChanges(FConfigFile.get(), *this).resetToDefault(index); });
    updateChangeMarks();
}
