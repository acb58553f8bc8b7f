#pragma once

#include "settings/ControlAccess.h"

#include <QHash>

namespace forge {

// A copy of the state of every control bound to a setting, taken from the
// window at one moment: a save can then run on a thread of its own while the
// window goes on painting, and the operator's later edits do not reach it.
// It is read-only: setting a control throws std::logic_error, as does asking
// for a control that is not bound to a setting.
class ControlSnapshot : public ControlAccess
{
public:
    explicit ControlSnapshot(const ControlAccess &controls);

    QString text(const QString &control) const override;
    void setText(const QString &control, const QString &text) override;
    bool isChecked(const QString &control) const override;
    void setChecked(const QString &control, bool checked) override;
    int itemIndex(const QString &control) const override;
    void setItemIndex(const QString &control, int index) override;
    QStringList motdLines() const override;
    void setMotdLines(const QStringList &lines) override;

private:
    QHash<QString, QString> m_texts;
    QHash<QString, bool> m_checked;
    QHash<QString, int> m_indexes;
    QStringList m_lines;
};

} // namespace forge
