/*
 * Ranks settings against a query by plain substring tests on folded text. The constructor folds
 * each entry's texts once; search() folds the query and the current values the same way, gives
 * each entry the first rank whose test passes and sorts by rank. Results are positions, which hold
 * for both m_entries and m_folded.
 */
#include "settings/FindIndex.h"

#include <algorithm>
#include <utility>

namespace forge {

namespace {

// Letter case and runs of blanks do not count.
QString folded(QStringView text)
{
    return text.toString().simplified().toCaseFolded();
}

QString withoutBlanks(QString text)
{
    text.remove(QLatin1Char(' '));
    return text;
}

bool atWordStart(const QString &text, const QString &part)
{
    // Later occurrences count too: in "relaxed axe", "axe" first follows an l, then a blank, which
    // makes it a match.
    for (qsizetype at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + 1)) {
        if (at == 0 || !text.at(at - 1).isLetterOrNumber())
            return true;
    }
    return false;
}

} // namespace

FindIndex::FindIndex(QList<FindEntry> entries) : m_entries(std::move(entries))
{
    m_folded.reserve(m_entries.size());
    for (const FindEntry &entry : std::as_const(m_entries))
        m_folded.append({folded(entry.label), folded(entry.context), folded(entry.name), folded(entry.tip)});
}

QList<qsizetype> FindIndex::search(QStringView query, const std::function<QString(qsizetype)> &value) const
{
    const QString wanted = folded(query);
    // Each text contains the empty string, so without this a blank query would match every entry.
    if (wanted.isEmpty())
        return {};
    const QString squeezed = withoutBlanks(wanted);
    const QStringList words = wanted.split(QLatin1Char(' '));

    // The order of these names is the order of the results.
    enum Rank { LabelIs, LabelStarts, LabelWord, LabelHolds, NameHolds, TipHolds, ValueHolds, WordsHeld, None };
    QList<std::pair<int, qsizetype>> ranked;
    for (qsizetype i = 0; i < m_folded.size(); ++i) {
        const Folded &f = m_folded[i];
        const QString current = folded(value ? value(i) : QString());
        Rank rank = None;
        if (f.label == wanted || f.name == wanted)
            rank = LabelIs;
        else if (f.label.startsWith(wanted))
            rank = LabelStarts;
        else if (atWordStart(f.label, wanted))
            rank = LabelWord;
        else if (f.label.contains(wanted) || f.context.contains(wanted))
            rank = LabelHolds;
        else if (f.name.contains(wanted) || withoutBlanks(f.name).contains(squeezed))
            rank = NameHolds;
        else if (f.tip.contains(wanted))
            rank = TipHolds;
        else if (current.contains(wanted))
            rank = ValueHolds;
        else if (std::all_of(words.cbegin(), words.cend(), [&](const QString &word) {
                     // The words may come in any order and from different texts: "damage rocket"
                     // finds the label "Rocket Damage".
                     return f.label.contains(word) || f.context.contains(word) || f.name.contains(word)
                         || f.tip.contains(word) || current.contains(word);
                 }))
            rank = WordsHeld;
        if (rank != None)
            ranked.append({rank, i});
    }
    // Stable, so entries of equal rank stay in order of position.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<qsizetype> found;
    found.reserve(ranked.size());
    for (const auto &[rank, i] : ranked)
        found.append(i);
    return found;
}

} // namespace forge
