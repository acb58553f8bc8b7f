// Undo and redo: the operator's changes, in every control of the window, as
// the steps of one history.

#include "RavelinMain.h"

#include "controls/ChoiceGroup.h"
#include "controls/LimitedEdit.h"
#include "controls/MotdGrid.h"
#include "settings/Catalogue.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>

using namespace forge;

namespace {

const QString LocationField = QStringLiteral("EditConfigDir");

// Ctrl+Z (and the platform's other undo keys), Ctrl+Shift+Z and Ctrl+Y,
// whatever holds the focus.
bool isHistoryKey(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Undo))
        return true;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Z:
        return mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier);
    case Qt::Key_Y:
        return mods == Qt::ControlModifier;
    default:
        return false;
    }
}

// What the operator calls the setting an edit changed: its label.
QString editCaption(const ControlEdit &edit)
{
    if (edit.kind == ControlEdit::Kind::Lines) {
        // One row of the message named by its number, more as the message.
        // A row changes by its text or by the line it holds (one of the same
        // text dragged onto it).
        const MotdRows before = edit.before.value<MotdRows>();
        const MotdRows after = edit.after.value<MotdRows>();
        int changed = -1;
        for (int row = 0; row < qMax(before.lines.size(), after.lines.size()); ++row) {
            if (before.lines.value(row) == after.lines.value(row)
                && before.origins.value(row, -1) == after.origins.value(row, -1))
                continue;
            if (changed >= 0)
                return QStringLiteral("Message of the Day");
            changed = row;
        }
        return QStringLiteral("Message Line %1").arg(changed + 1);
    }
    if (edit.control == LocationField)
        return QStringLiteral("Config.txt Location");
    const CatalogueRow *row = rowOfControl(edit.control);
    QString label = row ? QString::fromLatin1(row->label).trimmed() : edit.control;
    if (label.endsWith(u':'))
        label.chop(1);
    return label;
}

QString stepName(const QList<ControlEdit> &edits)
{
    QStringList names;
    for (const ControlEdit &edit : edits) {
        const QString name = editCaption(edit);
        if (!names.contains(name))
            names << name;
    }
    return names.size() == 1 ? names.constFirst() : QStringLiteral("%1 settings").arg(names.size());
}

} // namespace

void TFormRavelin::startHistory()
{
    if (!FWatched.isEmpty())
        return;
    FHistoryConnections = std::make_unique<QObject>();
    QObject *context = FHistoryConnections.get();
    const auto watch = [this, context](ControlEdit::Kind kind, const QString &name) {
        QWidget *widget = required<QWidget>(name);
        FWatched.append({kind, name, widget});
        const auto noted = [this, widget] { noteChange(widget); };
        switch (kind) {
        case ControlEdit::Kind::Text:
            connect(qobject_cast<QLineEdit *>(widget), &QLineEdit::textChanged, context, noted);
            // The field's menu takes the window's steps, not the field's own.
            if (auto *field = qobject_cast<LimitedEdit *>(widget)) {
                field->setHistory({
                    [this] { recordChanges(); return FHistory.canUndo(); },
                    [this] { recordChanges(); return FHistory.canRedo(); },
                    [this] { guarded([this] { Undo(); }); },
                    [this] { guarded([this] { Redo(); }); },
                });
            }
            break;
        case ControlEdit::Kind::Check:
            connect(qobject_cast<QCheckBox *>(widget), &QCheckBox::toggled, context, noted);
            break;
        case ControlEdit::Kind::Index:
            connect(qobject_cast<ChoiceGroup *>(widget), &ChoiceGroup::itemIndexChanged, context, noted);
            break;
        case ControlEdit::Kind::Lines:
            connect(qobject_cast<MotdGrid *>(widget), &MotdGrid::itemChanged, context, noted);
            connect(qobject_cast<MotdGrid *>(widget), &MotdGrid::rowMoved, context, noted);
            break;
        }
    };
    watch(ControlEdit::Kind::Text, LocationField);
    watch(ControlEdit::Kind::Lines, QStringLiteral("StringGridMOTD"));
    for (const CatalogueRow &row : catalogue()) {
        const QString name = QString::fromLatin1(row.control);
        if (isField(row.kind)) {
            watch(ControlEdit::Kind::Text, name);
        } else if (row.kind == ValueKind::Index) {
            watch(ControlEdit::Kind::Index, name);
        } else {
            watch(ControlEdit::Kind::Check, name);
            if (row.partner)
                watch(ControlEdit::Kind::Check, QString::fromLatin1(row.partner));
        }
    }
    FSeen = shownStates();
    // Typing in a field ends where the focus leaves it.
    connect(qApp, &QApplication::focusChanged, context, [this](QWidget *old, QWidget *) {
        if (old && old->window() == this)
            endTyping();
    });
    // The keys reach the window's history also from a field being edited,
    // which would otherwise keep them for an undo of its own.
    qApp->installEventFilter(this);
}

bool TFormRavelin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && isHistoryKey(static_cast<QKeyEvent *>(event))) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QList<QVariant> TFormRavelin::shownStates() const
{
    QList<QVariant> states;
    states.reserve(FWatched.size());
    for (const WatchedControl &watched : FWatched) {
        switch (watched.kind) {
        case ControlEdit::Kind::Text:
            states.append(static_cast<QLineEdit *>(watched.widget)->text());
            break;
        case ControlEdit::Kind::Check:
            states.append(static_cast<QCheckBox *>(watched.widget)->isChecked());
            break;
        case ControlEdit::Kind::Index:
            states.append(static_cast<ChoiceGroup *>(watched.widget)->itemIndex());
            break;
        case ControlEdit::Kind::Lines: {
            // Where the lines came from is part of the state: a step that
            // moves or clears rows brings that back too.
            const auto *grid = static_cast<MotdGrid *>(watched.widget);
            states.append(QVariant::fromValue(MotdRows{grid->lines(), grid->origins()}));
            break;
        }
        }
    }
    return states;
}

QList<ControlEdit> TFormRavelin::editsSinceSeen()
{
    const QList<QVariant> states = shownStates();
    QList<ControlEdit> edits;
    for (qsizetype i = 0; i < FWatched.size(); ++i) {
        if (states.at(i) == FSeen.at(i))
            continue;
        const WatchedControl &watched = FWatched.at(i);
        const QString control = watched.kind == ControlEdit::Kind::Lines ? QString() : watched.name;
        edits.append({watched.kind, control, FSeen.at(i), states.at(i)});
    }
    FSeen = states;
    FChangesNoted = false;
    return edits;
}

void TFormRavelin::noteChange(QWidget *control)
{
    if (FStepDepth > 0 || FRecordingPaused > 0)
        return;
    if (control->hasFocus() && qobject_cast<QLineEdit *>(control))
        FTypedInto.insert(control);
    if (FChangesNoted)
        return;
    // A change often comes with others (a pair's partner, a moved row's
    // cells): they are taken together once the event is handled.
    FChangesNoted = true;
    QTimer::singleShot(0, this, [this] {
        if (FChangesNoted)
            recordChanges();
    });
}

void TFormRavelin::recordChanges()
{
    // Every change not yet recorded counts, also one whose signal has not
    // reached noteChange yet (a handler of the same signal came first).
    if (FStepDepth > 0 || FRecordingPaused > 0 || FWatched.isEmpty())
        return;
    ChangeStep step{QString(), editsSinceSeen()};
    if (step.edits.isEmpty()) {
        FTypedInto.clear();
        return;
    }
    step.what = stepName(step.edits);
    if (step.edits.size() == 1 && step.edits.constFirst().kind == ControlEdit::Kind::Text) {
        for (const WatchedControl &watched : std::as_const(FWatched)) {
            if (watched.name == step.edits.constFirst().control
                && (FTypedInto.contains(watched.widget) || watched.widget->hasFocus()))
                step.typing = watched.name;
        }
    }
    FTypedInto.clear();
    FHistory.record(std::move(step));
}

void TFormRavelin::endTyping()
{
    recordChanges();
    FHistory.endTyping();
}

void TFormRavelin::asOneStep(const QString &what, const std::function<void()> &change)
{
    completeStartup();
    if (FStepDepth > 0 || FRecordingPaused > 0 || FWatched.isEmpty()) {
        change();
        return;
    }
    recordChanges();
    const auto finish = [this, &what] {
        --FStepDepth;
        FTypedInto.clear();
        const QList<ControlEdit> edits = editsSinceSeen();
        if (!edits.isEmpty())
            FHistory.record({what.isEmpty() ? stepName(edits) : what, edits});
    };
    ++FStepDepth;
    try {
        change();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TFormRavelin::withoutRecording(const std::function<void()> &change)
{
    completeStartup();
    recordChanges();
    const auto finish = [this] {
        if (--FRecordingPaused > 0 || FWatched.isEmpty())
            return;
        FSeen = shownStates();
        FChangesNoted = false;
        FTypedInto.clear();
        FHistory.endTyping();
    };
    ++FRecordingPaused;
    try {
        change();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TFormRavelin::amendLastStep(const std::function<void()> &change)
{
    if (FStepDepth > 0 || FRecordingPaused > 0 || FWatched.isEmpty()) {
        change();
        return;
    }
    recordChanges();
    ++FRecordingPaused;
    const auto finish = [this] {
        --FRecordingPaused;
        for (const ControlEdit &edit : editsSinceSeen())
            FHistory.amendLast(edit);
    };
    try {
        change();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TFormRavelin::takeStep(bool back)
{
    completeStartup();
    // A message row being edited ends its edit first: what was typed is
    // the step to take back.
    if (auto *grid = FComponents.get<MotdGrid>(QStringLiteral("StringGridMOTD")))
        grid->commitEdit();
    recordChanges();
    if (back ? !FHistory.canUndo() : !FHistory.canRedo()) {
        StatusBar1->showMessage(back ? QStringLiteral("Nothing to undo.") : QStringLiteral("Nothing to redo."));
        return;
    }
    const QString what = back ? FHistory.nextUndo() : FHistory.nextRedo();
    // The control the step changed first (the message grid for its rows),
    // to be shown when it is on another page.
    QString first;
    if (const ChangeStep *step = back ? FHistory.nextUndoStep() : FHistory.nextRedoStep(); step && !step->edits.isEmpty()) {
        const ControlEdit &edit = step->edits.constFirst();
        first = edit.kind == ControlEdit::Kind::Lines ? QStringLiteral("StringGridMOTD") : edit.control;
    }
    bool taken = false;
    ++FRecordingPaused;
    // The states are put back exactly: a pair's boxes as they were, both
    // unchecked included.
    FPairGuard = true;
    const auto finish = [this] {
        FPairGuard = false;
        --FRecordingPaused;
        FSeen = shownStates();
        FChangesNoted = false;
        FTypedInto.clear();
    };
    try {
        taken = back ? FHistory.undo(*this) : FHistory.redo(*this);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (taken && !first.isEmpty()) {
        QWidget *control = required<QWidget>(first);
        if (!PageControlMain->currentWidget()->isAncestorOf(control))
            goToControl(first);
    }
    if (taken)
        StatusBar1->showMessage((back ? QStringLiteral("Undone: %1.") : QStringLiteral("Redone: %1.")).arg(what));
    else
        StatusBar1->showMessage(QStringLiteral("%1 has changed since; it can no longer be %2.")
                                    .arg(what, back ? QStringLiteral("undone") : QStringLiteral("redone")));
}

void TFormRavelin::Undo()
{
    takeStep(true);
}

void TFormRavelin::Redo()
{
    takeStep(false);
}

void TFormRavelin::ButtonMOTDClearClick()
{
    completeStartup();
    auto *grid = required<MotdGrid>(QStringLiteral("StringGridMOTD"));
    if (grid->lines() == QStringList(MotdGrid::kRows))
        return;
    asOneStep(QStringLiteral("Clear"), [grid] { grid->clearLines(); });
    StatusBar1->showMessage(QStringLiteral("The message of the day was cleared; Ctrl+Z brings it back."));
}
