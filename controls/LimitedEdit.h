#pragma once

#include <QClipboard>
#include <QLineEdit>

#include <functional>

namespace forge {

// A one-line edit field whose length limit and character filter apply to what
// the user types or pastes, never to text set by the program: a value loaded
// from the file is shown whole even when it is longer than the limit, and the
// user can then shorten it but not lengthen it.
//
// A typed character is taken only when the text, with the selection replaced
// by it, stays within the limit. A paste (Ctrl+V, Shift+Insert, the context
// menu, the X11 selection) takes the first line of the clipboard, drops the
// characters the filter rejects and inserts as many of the rest as fit. A
// rejected key is dropped silently.
//
// Entering the field from the keyboard (Tab, Backtab, a mnemonic) selects the
// whole text; a mouse click only places the caret.
class LimitedEdit : public QLineEdit
{
    Q_OBJECT

public:
    using CharFilter = std::function<bool(QChar)>;

    explicit LimitedEdit(QWidget *parent = nullptr);

    // The most characters the user may bring the text to; 0 means no limit.
    void setTypingLimit(int limit);
    int typingLimit() const;

    // The characters the user may type or paste; an empty filter takes all.
    void setCharFilter(CharFilter filter);

    // Where the context menu's Undo and Redo and the undo keys go: a history
    // the field's edits are part of. Without one they take the field's own.
    struct History
    {
        std::function<bool()> canUndo;
        std::function<bool()> canRedo;
        std::function<void()> undo;
        std::function<void()> redo;
    };
    void setHistory(History history);

    // Pure red background for a field that holds a wrong value.
    void setAlarm(bool on);
    bool alarm() const;

public slots:
    // Pastes the clipboard by the typing rules (hides QLineEdit::paste, which
    // knows nothing of them).
    void paste();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString filtered(const QString &text) const;
    int room() const;
    void insertByUser(const QString &text);
    void pasteFrom(QClipboard::Mode mode);

    int m_limit = 0;
    CharFilter m_filter;
    History m_history;
    bool m_alarm = false;
    QPalette m_normalPalette;
};

} // namespace forge
