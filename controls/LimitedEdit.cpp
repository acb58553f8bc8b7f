#include "LimitedEdit.h"

#include "AppStyle.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>

#include <climits>

namespace forge {

namespace {

// Whether QLineEdit would insert the key's text rather than treat the key as
// a command (the same test Qt's line control makes).
bool typesText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse)
        return true;
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

QString firstLine(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n' || text.at(i) == u'\r')
            return text.left(i);
    }
    return text;
}

} // namespace

LimitedEdit::LimitedEdit(QWidget *parent)
    : QLineEdit(parent)
{
    // Dropped text would bypass the limit and the filter; the field takes no
    // drops, as a Windows edit field does not.
    setAcceptDrops(false);
}

void LimitedEdit::setTypingLimit(int limit)
{
    m_limit = qMax(0, limit);
}

int LimitedEdit::typingLimit() const
{
    return m_limit;
}

void LimitedEdit::setCharFilter(CharFilter filter)
{
    m_filter = std::move(filter);
}

void LimitedEdit::setHistory(History history)
{
    m_history = std::move(history);
}

void LimitedEdit::setAlarm(bool on)
{
    if (on == m_alarm)
        return;
    m_alarm = on;
    if (on) {
        // palette() keeps which roles were set on this field, so putting it
        // back later restores them, and a palette taken from the parent keeps
        // following the parent.
        m_normalPalette = palette();
        QPalette red = m_normalPalette;
        red.setColor(QPalette::Base, kAlarmRed);
        setPalette(red);
    } else {
        setPalette(m_normalPalette);
    }
}

bool LimitedEdit::alarm() const
{
    return m_alarm;
}

void LimitedEdit::paste()
{
    pasteFrom(QClipboard::Clipboard);
}

QString LimitedEdit::filtered(const QString &text) const
{
    if (!m_filter)
        return text;
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (m_filter(c))
            kept.append(c);
    }
    return kept;
}

int LimitedEdit::room() const
{
    if (m_limit == 0)
        return INT_MAX;
    return m_limit - int(text().size() - selectedText().size());
}

void LimitedEdit::insertByUser(const QString &text)
{
    const QString kept = filtered(text).left(qMax(0, room()));
    if (!kept.isEmpty())
        insert(kept);
}

void LimitedEdit::pasteFrom(QClipboard::Mode mode)
{
    if (isReadOnly())
        return;
    insertByUser(firstLine(QGuiApplication::clipboard()->text(mode)));
}

void LimitedEdit::keyPressEvent(QKeyEvent *event)
{
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The undo keys the window's shortcuts do not take.
    if (m_history.undo && m_history.redo
        && (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))) {
        (event->matches(QKeySequence::Undo) ? m_history.undo : m_history.redo)();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        // Ctrl+Shift+Insert pastes the X11 selection, as in QLineEdit.
        const bool selection = QGuiApplication::clipboard()->supportsSelection()
            && event->key() == Qt::Key_Insert
            && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
        pasteFrom(selection ? QClipboard::Selection : QClipboard::Clipboard);
        event->accept();
        return;
    }
    if (typesText(event)) {
        const QString typed = event->text();
        if (filtered(typed) == typed && typed.size() <= room())
            QLineEdit::keyPressEvent(event);
        else
            insertByUser(typed);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void LimitedEdit::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    if (isReadOnly() || commit.isEmpty() || event->replacementLength() != 0) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    const QString kept = filtered(commit).left(qMax(0, room()));
    if (kept == commit) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent trimmed(event->preeditString(), event->attributes());
    trimmed.setCommitString(kept);
    QLineEdit::inputMethodEvent(&trimmed);
    event->setAccepted(trimmed.isAccepted());
}

void LimitedEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (!menu)
        return;
    // The standard menu connects its Paste by slot name, which already reaches
    // LimitedEdit::paste; should it be bound to QLineEdit::paste itself, it is
    // moved over here.
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (disconnect(action, &QAction::triggered, this, &QLineEdit::paste))
            connect(action, &QAction::triggered, this, &LimitedEdit::paste);
    }
    if (m_history.undo && m_history.redo) {
        for (QAction *action : actions) {
            // Connected by slot name or by pointer, depending on Qt's version.
            const bool undo = disconnect(action, SIGNAL(triggered()), this, SLOT(undo()))
                || disconnect(action, &QAction::triggered, this, &QLineEdit::undo);
            const bool redo = !undo
                && (disconnect(action, SIGNAL(triggered()), this, SLOT(redo()))
                    || disconnect(action, &QAction::triggered, this, &QLineEdit::redo));
            if (!undo && !redo)
                continue;
            const auto &can = undo ? m_history.canUndo : m_history.canRedo;
            action->setEnabled(!isReadOnly() && (!can || can()));
            connect(action, &QAction::triggered, this, undo ? m_history.undo : m_history.redo);
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void LimitedEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton && !isReadOnly()
        && QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        pasteFrom(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

} // namespace forge
