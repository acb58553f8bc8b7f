#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class QLineEdit;
class QTreeWidget;

namespace forge {

// A small box over the window for finding a setting: a line to type in and,
// under it, the settings that match (page, label, current value), best
// first. Typing searches again at each change; Up and Down (and Page Up and
// Page Down) move through the matches without leaving the line; Enter, or a
// click on a match, chooses it (the first one when none is marked). Escape
// closes the box and gives the focus back to where it was; the focus going
// anywhere else closes it too.
class FindBox : public QFrame
{
    Q_OBJECT

public:
    struct Match
    {
        QString page;
        QString label;
        QString value;
        QString detail; // the match's tooltip ("Section.Key" and its help)
    };
    using Search = std::function<QList<Match>(const QString &query)>;
    // Where the box stands in its parent; asked when it opens and when the
    // parent changes its size.
    using Placement = std::function<QRect()>;

    static const char *const kName;
    static const char *const kTextName;
    static const char *const kListName;

    FindBox(QWidget *parent, Search search, Placement placement);

    // Shows the box, raised over its siblings, with the focus in the line and
    // the text typed last selected; the matches are searched again, as the
    // values may have changed meanwhile.
    void open();
    // Hides the box; the focus goes back to the control that had it before.
    void dismiss();

    QLineEdit *line() const { return m_line; }
    QTreeWidget *list() const { return m_list; }

signals:
    // A match was chosen, by its position in the list; the box has closed.
    void chosen(int match);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refill();
    void choose(int match);
    void onFocusChanged(QWidget *old, QWidget *now);

    Search m_search;
    Placement m_placement;
    QLineEdit *m_line;
    QTreeWidget *m_list;
    int m_matches = 0;
    QPointer<QWidget> m_before;
};

} // namespace forge
