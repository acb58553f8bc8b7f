/*
 * Runs a pop-up search whose rows refill() rebuilds from the caller's search function on each
 * opening and each change of text. A row's index is the one link to the caller: choose() sends it
 * through chosen(), so the rows must keep the order of the search result. Key presses in the line
 * and in the list pass through one event filter, which turns them into dismissing, choosing or
 * moving. m_before holds the widget to give the focus back to; choosing a match, or the focus
 * going elsewhere, clears it before the box hides.
 */
#include "controls/FindBox.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace forge {

const char *const FindBox::kName = "FindBox";
const char *const FindBox::kTextName = "FindText";
const char *const FindBox::kListName = "FindResults";

FindBox::FindBox(QWidget *parent, Search search, Placement placement)
    : QFrame(parent)
    , m_search(std::move(search))
    , m_placement(std::move(placement))
    , m_line(new QLineEdit(this))
    , m_list(new QTreeWidget(this))
{
    setObjectName(QLatin1String(kName));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);

    m_line->setObjectName(QLatin1String(kTextName));
    m_line->setPlaceholderText(QStringLiteral("Find a setting: label, Section.Key or value"));
    m_line->setAccessibleName(QStringLiteral("Find a setting"));
    m_line->setClearButtonEnabled(true);
    m_line->installEventFilter(this);
    layout->addWidget(m_line);

    m_list->setObjectName(QLatin1String(kListName));
    m_list->setAccessibleName(QStringLiteral("Matching settings"));
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({QStringLiteral("Page"), QStringLiteral("Setting"), QStringLiteral("Value")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->header()->setStretchLastSection(true);
    m_list->header()->setSectionsMovable(false);
    m_list->setColumnWidth(0, 100);
    m_list->setColumnWidth(1, 150);
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1);

    connect(m_line, &QLineEdit::textChanged, this, [this] { refill(); });
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { choose(m_list->indexOfTopLevelItem(item)); });
    connect(m_list, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { choose(m_list->indexOfTopLevelItem(item)); });
    connect(qApp, &QApplication::focusChanged, this, &FindBox::onFocusChanged);
    parent->installEventFilter(this);
}

void FindBox::open()
{
    if (!isVisible()) {
        QWidget *focus = QApplication::focusWidget();
        // Taken only while the box is hidden, so opening it again while it shows keeps the first
        // widget to return to. Focus inside the box does not count.
        m_before = focus && focus != this && !isAncestorOf(focus) ? focus : nullptr;
    }
    if (m_placement)
        setGeometry(m_placement());
    refill();
    // A hidden widget cannot take the focus at once, so the box is shown before the line asks for
    // it.
    show();
    raise();
    m_line->setFocus(Qt::ShortcutFocusReason);
    m_line->selectAll();
}

void FindBox::dismiss()
{
    if (!isVisible())
        return;
    // Copied and cleared first, as hiding can move the focus and so reach onFocusChanged(), which
    // clears m_before. The pointer turns null if the widget is destroyed meanwhile.
    const QPointer<QWidget> before = m_before;
    m_before = nullptr;
    hide();
    if (before)
        before->setFocus(Qt::OtherFocusReason);
}

void FindBox::refill()
{
    m_list->clear();
    // Stays 0 until a search finds something, so choose() turns down the row that says nothing
    // matched: its index is 0, and 0 >= 0 returns.
    m_matches = 0;
    const QString query = m_line->text();
    if (query.trimmed().isEmpty())
        return;
    const QList<Match> matches = m_search ? m_search(query) : QList<Match>();
    if (matches.isEmpty()) {
        auto *none = new QTreeWidgetItem(m_list, {QStringLiteral("No setting matches.")});
        none->setFlags(Qt::NoItemFlags);
        none->setFirstColumnSpanned(true);
        return;
    }
    m_matches = int(matches.size());
    for (const Match &match : matches) {
        auto *item = new QTreeWidgetItem(m_list, {match.page, match.label, match.value});
        for (int column = 0; column < 3; ++column)
            item->setToolTip(column, match.detail);
    }
    m_list->setCurrentItem(m_list->topLevelItem(0));
}

void FindBox::choose(int match)
{
    if (match < 0 || match >= m_matches)
        return;
    m_before = nullptr; // the chosen control takes the focus
    hide();
    emit chosen(match);
}

bool FindBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize && m_placement) {
        // After the parent's layout has placed its children anew.
        QMetaObject::invokeMethod(this, [this] { setGeometry(m_placement()); }, Qt::QueuedConnection);
    }
    if (event->type() != QEvent::KeyPress || watched == parent())
        return QFrame::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Keys held with Ctrl, Alt or Meta pass on untouched. The keypad flag is let through because
    // the keypad's Enter carries it.
    if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return QFrame::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Escape:
        dismiss();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose(m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : 0);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (watched == m_line) {
            // The list moves while the typing goes on in the line.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
            // The copy comes back through this filter with the list as watched, skips this branch
            // and reaches the list's own handling, so it is not sent again.
            QApplication::sendEvent(m_list, &copy);
            return true;
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void FindBox::onFocusChanged(QWidget *, QWidget *now)
{
    // A null now means that no widget of the application has the focus; the box then stays open.
    if (isVisible() && now && now != this && !isAncestorOf(now)) {
        m_before = nullptr;
        hide();
    }
}

} // namespace forge
