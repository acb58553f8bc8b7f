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
    QString s = str(text).trimmed();
    if (s.endsWith(u':'))
        s.chop(1);
    return s.trimmed();
}

// "4" from the caption "(default 4, max 10)"; empty for any other caption.
QString defaultOf(const char *caption)
{
    static const QString prefix = QStringLiteral("(default ");
    const QString text = str(caption).trimmed();
    if (!text.startsWith(prefix))
        return {};
    qsizetype end = prefix.size();
    while (end < text.size() && text[end] != u',' && text[end] != u')')
        ++end;
    return text.mid(prefix.size(), end - prefix.size()).trimmed();
}

class Builder
{
public:
    Builder()
    {
        for (const CatalogueRow &row : catalogue())
            m_catalogue.insert(QString::fromLatin1(row.control), &row);
    }

    QList<Setting> build()
    {
        // The pages in the order of the window's icon strip.
        for (const PageTable *page : {&mainPage(), &motdPage(), &serverPage(), &weaponsPage(), &equipmentPage(),
                                      &ammoPage(), &miscPage(), &environmentPage(), &filePage()})
            addPage(*page);
        if (m_used.size() != m_catalogue.size())
            throw std::logic_error("a catalogue key has no control on the pages");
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
            bool underBar = false;
            for (const Row &row : block.rows) {
                Setting s;
                s.page = str(page.title);
                s.group = group;
                s.label = spoken(row.label);
                switch (row.kind) {
                case Kind::Numeric:
                case Kind::Text:
                    s.kind = row.kind == Kind::Numeric ? SettingKind::Number : SettingKind::Text;
                    s.limit = row.max;
                    s.defaultValue = defaultOf(row.caption);
                    add(s, row.name, underBar);
                    break;
                case Kind::Path:
                case Kind::Picker:
                    s.kind = SettingKind::Path;
                    add(s, row.name, underBar);
                    break;
                case Kind::Pair:
                    s.kind = SettingKind::YesNo;
                    s.yes = str(grid.yes);
                    s.no = str(grid.no);
                    add(s, row.name, underBar);
                    break;
                case Kind::Check:
                    s.kind = SettingKind::Check;
                    s.label = spoken(row.caption);
                    add(s, row.name, underBar);
                    break;
                case Kind::Bar:
                    // The bar names the rows under it, its own boxes too.
                    group = s.group = spoken(row.label);
                    underBar = true;
                    s.kind = SettingKind::Check;
                    s.label = spoken(row.caption);
                    add(s, row.name, true);
                    s.label = QStringLiteral("Ban");
                    add(s, row.partner, true);
                    break;
                case Kind::Choice:
                    s.kind = SettingKind::Choice;
                    for (const char *item : row.items)
                        s.choices << str(item);
                    add(s, row.name, underBar);
                    break;
                case Kind::MessageGrid:
                    for (int line = 1; line <= MotdLineCount; ++line) {
                        Setting m = s;
                        m.kind = SettingKind::Text;
                        m.section = MotdSection;
                        m.key = "Line" + QByteArray::number(line);
                        m.name = QStringLiteral("%1.%2").arg(QLatin1String(m.section), QLatin1String(m.key));
                        m.label = QStringLiteral("Line %1").arg(line);
                        m.motdRow = line;
                        m_settings.append(m);
                    }
                    break;
                case Kind::Label:
                case Kind::Note:
                case Kind::Memo:
                case Kind::Image:
                case Kind::Button:
                    break;
                }
            }
        }
    }

    // Adds the setting of `control` when the catalogue has one.
    void add(Setting s, const char *control, bool underBar)
    {
        if (!control)
            return;
        const CatalogueRow *row = m_catalogue.value(QString::fromLatin1(control));
        if (!row)
            return; // the location field of the Main page, for one
        if (m_used.contains(row))
            throw std::logic_error(std::string("two controls on the pages for ") + row->control);
        const bool textKind = row->kind == ValueKind::Text || row->kind == ValueKind::Path;
        const bool fits = s.kind == SettingKind::Path ? row->kind == ValueKind::Path
                        : s.kind == SettingKind::Number || s.kind == SettingKind::Text ? textKind && row->kind != ValueKind::Path
                        : s.kind == SettingKind::YesNo ? isPair(row->kind)
                        : s.kind == SettingKind::Choice ? row->kind == ValueKind::Index
                        : !textKind && !isPair(row->kind) && row->kind != ValueKind::Index;
        if (!fits)
            throw std::logic_error(std::string("the page and the catalogue disagree on the kind of ") + row->control);
        m_used.insert(row);
        s.row = row;
        s.section = row->section;
        s.key = row->key;
        s.name = QStringLiteral("%1.%2").arg(QLatin1String(row->section), QLatin1String(row->key));
        s.underBar = underBar;
        m_settings.append(s);
    }

    QHash<QString, const CatalogueRow *> m_catalogue;
    QSet<const CatalogueRow *> m_used;
    QList<Setting> m_settings;
};

struct Table
{
    Table() : settings(Builder().build())
    {
        for (const Setting &s : settings)
            byName.insert(s.name.toLower(), &s);
    }

    const QList<Setting> settings;
    QHash<QString, const Setting *> byName; // by lower-case name
};

const Table &table()
{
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
    return table().byName.value(name.trimmed().toLower());
}

QHash<QString, int> choiceCounts()
{
    QHash<QString, int> counts;
    for (const Setting &s : settings()) {
        if (s.kind == SettingKind::Choice)
            counts.insert(QString::fromLatin1(s.row->control), int(s.choices.size()));
    }
    return counts;
}

} // namespace forge::cli
