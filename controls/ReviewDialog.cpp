/*
 * Shows the differing settings in a table, refills it from the caller's rows and turns the user's
 * choices into signals. Data comes in through setRows(), which keeps the rows in m_rows and gives
 * each item nothing but its row's id to be known by. Later decisions go from the selected items
 * through chosen() to ids, which updateButtons() looks up in m_rows. A request changes nothing
 * here: the list stays as it was until setRows() is called again.
 */
#include "controls/ReviewDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace forge {

namespace {

// The order must match the header labels in the constructor and the strings given to each item in
// setRows(). StatusColumn has to stay the last real column, because it stretches and the resizing
// loop stops before it.
enum Column { PageColumn, SettingColumn, KeyColumn, FileColumn, YoursColumn, StatusColumn, ColumnCount };

// The row's id is kept under this role in column 0 only, so it has to be read from there.
constexpr int IdRole = Qt::UserRole;

} // namespace

ReviewDialog::ReviewDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReviewDialog"));
    setWindowTitle(QStringLiteral("Review Changes"));
    auto *layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("ReviewSummary"));
    layout->addWidget(m_summary);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ReviewList"));
    m_list->setAccessibleName(QStringLiteral("Changed settings"));
    m_list->setColumnCount(ColumnCount);
    m_list->setHeaderLabels({QStringLiteral("Page"), QStringLiteral("Setting"), QStringLiteral("Key"),
                             QStringLiteral("File value"), QStringLiteral("Your value"), QStringLiteral("Status")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setAllColumnsShowFocus(true);
    m_list->header()->setStretchLastSection(true);
    layout->addWidget(m_list, 1);
    // Selecting items inside setRows() fires this too, while the list is still being filled.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &ReviewDialog::updateButtons);
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const int id = item->data(0, IdRole).toInt();
        // The id is read before accept(), since a slot run by closing the dialog may refill the
        // list and delete the item.
        accept();
        emit goToRequested(id);
    });

    auto *buttons = new QDialogButtonBox(this);
    m_revert = buttons->addButton(QStringLiteral("&Revert"), QDialogButtonBox::ActionRole);
    m_revert->setObjectName(QStringLiteral("ButtonRevert"));
    m_revert->setToolTip(QStringLiteral("The chosen settings take the file's value again"));
    m_revertAll = buttons->addButton(QStringLiteral("Revert &All Changes"), QDialogButtonBox::ActionRole);
    m_revertAll->setObjectName(QStringLiteral("ButtonRevertAll"));
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("ButtonClose"));
    // Enter on a row goes to its setting; no button is pressed by it.
    for (QPushButton *button : {m_revert, m_revertAll, close}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    layout->addWidget(buttons);
    connect(m_revert, &QPushButton::clicked, this, [this] { emit revertRequested(chosen()); });
    connect(m_revertAll, &QPushButton::clicked, this, [this] { emit revertAllRequested(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 300);
    updateButtons();
}

void ReviewDialog::setRows(const QList<ReviewRow> &rows)
{
    // The selection and the current row are saved as ids because clear() deletes the items
    // themselves.
    const QList<int> before = chosen();
    const QSet<int> keep(before.begin(), before.end());
    const int current = m_list->currentItem() ? m_list->currentItem()->data(0, IdRole).toInt() : -1;
    // Must be replaced before any item is selected below, as updateButtons() then looks up ids in
    // m_rows.
    m_rows = rows;
    m_list->clear();
    int changes = 0, onDisk = 0, conflicts = 0;
    for (const ReviewRow &row : rows) {
        auto *item = new QTreeWidgetItem(m_list, {row.page, row.setting, row.key, row.fileValue, row.yourValue, row.status});
        item->setData(0, IdRole, row.id);
        item->setToolTip(StatusColumn, row.status);
        // Conflict is tested first, so a row that is also revertible counts once, as a conflict.
        // One such row, one merely revertible and one neither give "1 change, 1 setting changed on
        // disk, 1 conflict."
        if (row.conflict) {
            // Said in words in the status; the bold letters only repeat it.
            QFont bold = item->font(0);
            bold.setBold(true);
            for (int c = 0; c < ColumnCount; ++c)
                item->setFont(c, bold);
            ++conflicts;
        } else if (row.revertible) {
            ++changes;
        } else {
            ++onDisk;
        }
        if (keep.contains(row.id))
            item->setSelected(true);
        // NoUpdate moves only the keyboard position; the default would select this row alone and
        // undo the selection being restored.
        if (row.id == current)
            m_list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
    for (int c = 0; c < StatusColumn; ++c)
        m_list->resizeColumnToContents(c);
    if (rows.isEmpty()) {
        m_summary->setText(QStringLiteral("No setting differs from the file."));
    } else {
        QStringList parts;
        const auto count = [](int n, const char *one, const char *many) {
            return n == 1 ? QString::fromLatin1(one) : QString::fromLatin1(many).arg(n);
        };
        if (changes)
            parts << count(changes, "1 change", "%1 changes");
        if (onDisk)
            parts << count(onDisk, "1 setting changed on disk", "%1 settings changed on disk");
        if (conflicts)
            parts << count(conflicts, "1 conflict", "%1 conflicts");
        m_summary->setText(parts.join(QStringLiteral(", ")) + QLatin1Char('.'));
    }
    updateButtons();
}

QList<int> ReviewDialog::chosen() const
{
    QList<int> ids;
    for (const QTreeWidgetItem *item : m_list->selectedItems())
        ids << item->data(0, IdRole).toInt();
    return ids;
}

// One revertible row among the chosen is enough to enable Revert, and revertRequested() then
// carries the ids of all chosen rows, revertible or not.
void ReviewDialog::updateButtons()
{
    const QList<int> ids = chosen();
    bool any = false, anyChosen = false;
    for (const ReviewRow &row : m_rows) {
        any = any || row.revertible;
        anyChosen = anyChosen || (row.revertible && ids.contains(row.id));
    }
    m_revert->setEnabled(anyChosen);
    m_revertAll->setEnabled(any);
}

} // namespace forge
