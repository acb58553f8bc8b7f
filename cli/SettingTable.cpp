/*
 * Flattens the window's page tables into one ordered list of settings, so that code without the
 * window can look settings up by name and show them under their page, group and label. A builder
 * walks pages, blocks and rows, joins each control to its catalogue row, and throws
 * std::logic_error if a row is placed twice or the totals differ. The result lives in one static
 * table, built on first use, which the list and lookup functions share.
 */
#include "cli/SettingTable.h"

#include "pages/PageTable.h"

#include <QSet>
#include <stdexcept>

namespace forge::cli {

namespace {

QString str(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// A label or title as it reads: without the blanks around it and without a
// closing colon.
QString spoken(const char *text)
{
    // The second trim matters when a blank precedes the colon: " Port : " becomes "Port :", then
    // "Port ", then "Port". Only one colon is dropped.
    QString s = str(text).trimmed();
    if (s.endsWith(u':'))
        s.chop(1);
    return s.trimmed();
}

// Both variants of a flag, and both of a pair, fold into one kind, so which value counts as on
// can't be told from the result.
SettingKind kindOf(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Text:
        return SettingKind::Text;
    case ValueKind::Number:
        return SettingKind::Number;
    case ValueKind::Path:
        return SettingKind::Path;
    case ValueKind::FlagOnIf1:
    case ValueKind::FlagOnUnless0:
        return SettingKind::Check;
    case ValueKind::PairYesIf1:
    case ValueKind::PairYesUnless0:
        return SettingKind::YesNo;
    case ValueKind::Index:
        return SettingKind::Choice;
    }
    throw std::logic_error("unknown value kind");
}

// The settings in the order of the window's pages and of their rows; what
// each is comes from its row, where it stands (page, group, the pair's
// captions) from the page tables.
class Builder
{
public:
    QList<Setting> build()
    {
        for (const PageTable *page : pageTables())
            addPage(*page);
        // add() refuses duplicates, so a differing count means that some row was never placed.
        if (m_used.size() != qsizetype(settingRows().size()))
            throw std::logic_error("a setting has no control on the pages");
        return m_settings;
    }

private:
    void addPage(const PageTable &page)
    {
        for (const Block &block : page.blocks) {
            static const Grid plain;
            const Grid &grid = block.grid ? *block.grid : plain;
            // A group box's title; none when it only repeats the page's.
            QString group = block.place == Place::Group ? spoken(block.title) : QString();
            if (group == str(page.title))
                group.clear();
            // Starts afresh with each block: a bar reaches only the rows after it in its own
            // block.
            bool underBar = false;
            for (const Row &row : block.rows) {
                const BoundSettings bound = boundSettings(page, row);
                Setting s;
                s.page = str(page.title);
                s.group = group;
                if (row.kind == Kind::Bar) {
                    // The bar names the rows under it, its own boxes too.
                    group = s.group = spoken(row.label);
                    underBar = true;
                }
                if (row.kind == Kind::Pair) {
                    s.yes = str(grid.yes);
                    s.no = str(grid.no);
                }
                add(s, bound.control, underBar);
                add(s, bound.partner, underBar);
                // One grid row stands for all the message lines, so they are added here in
                // catalogue order. A second such grid would throw as a duplicate.
                if (row.kind == Kind::MessageGrid) {
                    for (const CatalogueRow &line : settingRows()) {
                        if (line.line)
                            add(s, &line, underBar);
                    }
                }
            }
        }
    }

    // Takes the setting by value, so a row's control and partner both start from the same page,
    // group and captions. A null row means there is nothing to add.
    void add(Setting s, const CatalogueRow *row, bool underBar)
    {
        if (!row)
            return;
        if (m_used.contains(row))
            throw std::logic_error(std::string("two controls on the pages for ") + row->section + '.' + row->key);
        m_used.insert(row);
        s.name = settingName(*row);
        s.section = row->section;
        s.key = row->key;
        s.label = spoken(row->label);
        s.kind = kindOf(row->kind);
        s.limit = row->limit;
        s.defaultValue = str(row->defaultValue);
        for (const char *choice : row->choices)
            s.choices << str(choice);
        s.underBar = underBar;
        s.row = row->line ? nullptr : row;
        s.motdRow = row->line;
        m_settings.append(s);
    }

    QSet<const CatalogueRow *> m_used;
    QList<Setting> m_settings;
};

struct Table
{
    Table() : settings(Builder().build())
    {
        // Keys are the rows that findRow() returns, because findSetting() looks up by them;
        // message lines have no row of their own here and go through their name. The stored
        // pointers aim into the list, which is const and so never reallocates.
        for (const Setting &s : settings)
            byRow.insert(s.row ? s.row : findRow(s.name), &s);
    }

    const QList<Setting> settings;
    QHash<const CatalogueRow *, const Setting *> byRow;
};

const Table &table()
{
    // If building throws, the static stays uninitialised and the next call tries again.
    static const Table t;
    return t;
}

} // namespace

QString kindName(SettingKind kind)
{
    switch (kind) {
    case SettingKind::Number:
        return QStringLiteral("number");
    case SettingKind::Text:
        return QStringLiteral("text");
    case SettingKind::Path:
        return QStringLiteral("path");
    case SettingKind::YesNo:
        return QStringLiteral("yes/no");
    case SettingKind::Check:
        return QStringLiteral("check");
    case SettingKind::Choice:
        return QStringLiteral("choice");
    }
    return {};
}

QString Setting::fullLabel() const
{
    // A bar's own box has the bar's text as its label, so it stays "Logging" rather than "Logging:
    // Logging", while a "File" row below it gives "Logging: File".
    if (!underBar || group.isEmpty() || label == group)
        return label;
    return group + QStringLiteral(": ") + label;
}

const QList<Setting> &settings()
{
    return table().settings;
}

const Setting *findSetting(const QString &name)
{
    // A row that isn't in the hash gives null, so callers must check.
    return table().byRow.value(findRow(name));
}

QHash<QString, int> choiceCounts()
{
    // Reads the catalogue directly, without building the table. Keys are control names; if two
    // rows share one, the later count wins.
    QHash<QString, int> counts;
    for (const CatalogueRow &row : catalogue()) {
        if (row.kind == ValueKind::Index)
            counts.insert(QString::fromLatin1(row.control), int(row.choices.size()));
    }
    return counts;
}

} // namespace forge::cli
