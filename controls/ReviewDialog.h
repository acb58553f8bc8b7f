#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace forge {

// One row of the review: a setting as the window shows it against the file.
struct ReviewRow
{
    int id = 0;          // the setting, for the requests below
    QString page;
    QString setting;     // as the page labels it
    QString key;         // "Section.Key"
    QString fileValue;   // what the file holds now
    QString yourValue;   // what the window shows
    QString status;      // "Changed", "Changed on disk (was 100)", "Conflict: both changed (was 100)"
    bool conflict = false;
    bool revertible = false; // the window does not show the file's value
};

// "Review Changes": the settings changed in the window, those another program
// changed on disk since the last load or save, and conflicts (both), one row
// each. It only looks and asks: reverting and going to a setting are the
// window's, through the signals.
class ReviewDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReviewDialog(QWidget *parent);

    // Shows `rows`; the rows chosen before stay chosen where they are still
    // there.
    void setRows(const QList<ReviewRow> &rows);
    const QList<ReviewRow> &rows() const { return m_rows; }

signals:
    void revertRequested(const QList<int> &ids);
    void revertAllRequested();
    // A double-click on a row; the dialog closes.
    void goToRequested(int id);

private:
    QList<int> chosen() const;
    void updateButtons();

    QLabel *m_summary = nullptr;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_revert = nullptr;
    QPushButton *m_revertAll = nullptr;
    QList<ReviewRow> m_rows;
};

} // namespace forge
