#pragma once

#include "settings/Catalogue.h"
#include "settings/ControlAccess.h"

#include <QHash>
#include <QStringList>
#include <stdexcept>

namespace forge::test {

// The window's catalogue controls as plain values, with the pair rule (checking
// one box of a pair unchecks its partner) and choice groups clamped to their
// item counts. Naming a control that the catalogue does not have throws.
class FakeControls : public ControlAccess
{
public:
    FakeControls()
    {
        for (const CatalogueRow &row : catalogue()) {
            const QString name = QString::fromLatin1(row.control);
            switch (row.kind) {
            case ValueKind::Text:
            case ValueKind::Path:
                texts.insert(name, QString());
                break;
            case ValueKind::Index:
                indexes.insert(name, -1);
                counts.insert(name, name == QLatin1String("rbHookPathColor") ? 7 : 3);
                break;
            default:
                checks.insert(name, false);
                if (row.partner) {
                    checks.insert(QString::fromLatin1(row.partner), false);
                    partners.insert(name, QString::fromLatin1(row.partner));
                    partners.insert(QString::fromLatin1(row.partner), name);
                }
            }
        }
        motd = QStringList(16, QString());
    }

    QString text(const QString &c) const override { return texts.value(known(texts, c)); }
    void setText(const QString &c, const QString &t) override { texts[known(texts, c)] = t; }
    bool isChecked(const QString &c) const override { return checks.value(known(checks, c)); }
    void setChecked(const QString &c, bool on) override
    {
        checks[known(checks, c)] = on;
        if (on && partners.contains(c))
            checks[partners.value(c)] = false;
    }
    int itemIndex(const QString &c) const override { return indexes.value(known(indexes, c)); }
    void setItemIndex(const QString &c, int i) override
    {
        indexes[known(indexes, c)] = std::clamp(i, -1, counts.value(c) - 1);
    }
    QStringList motdLines() const override { return motd; }
    void setMotdLines(const QStringList &lines) override { motd = lines; }

    QHash<QString, QString> texts;
    QHash<QString, bool> checks;
    QHash<QString, int> indexes;
    QHash<QString, int> counts;
    QHash<QString, QString> partners;
    QStringList motd;

private:
    template <typename Map>
    static const QString &known(const Map &map, const QString &c)
    {
        if (!map.contains(c))
            throw std::logic_error("no such control: " + c.toStdString());
        return c;
    }
};

} // namespace forge::test
