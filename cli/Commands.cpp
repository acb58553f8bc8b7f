#include "cli/Commands.h"

#include "cli/CommandLine.h"
#include "cli/SettingTable.h"
#include "cli/StoredValues.h"
#include "cli/Values.h"
#include "os/AppError.h"
#include "os/FileTransaction.h"
#include "format/IniDocument.h"
#include "format/TextEncoding.h"
#include "settings/ControlState.h"
#include "settings/FieldRules.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>

namespace forge::cli {

namespace {

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A file as the window would see it: its stored values, and the controls a
// load fills from it.
struct LoadedFile
{
    StoredValues stored;
    ControlState state;
};

// An AppError's lines ("Unable to write to PATH." and the reason) as one.
Failure fileFailure(const AppError &error)
{
    return Failure{FileError, {error.message().split(u'\n', Qt::SkipEmptyParts).join(u' ')}};
}

// The file's values; a file a load cannot read at all is a failure unless
// `evenUnreadable`.
StoredValues readStored(const QString &path, bool evenUnreadable = false)
{
    QString error;
    std::optional<StoredValues> stored = StoredValues::read(path, &error);
    if (!stored)
        throw Failure{FileError, {QStringLiteral("cannot read %1: %2").arg(shownPath(path), error)}};
    if (!evenUnreadable && !stored->unreadable().isEmpty())
        throw Failure{FileError, {QStringLiteral("cannot read %1: the file %2").arg(shownPath(path), stored->unreadable())}};
    return std::move(*stored);
}

// Fills the controls as the window's load does.
void loadInto(SettingsFile &file, ControlState &state)
{
    try {
        file.load(state);
    } catch (const AppError &error) {
        throw fileFailure(error);
    }
}

LoadedFile loadFile(const QString &path, bool evenUnreadable = false)
{
    LoadedFile file{readStored(path, evenUnreadable), ControlState()};
    if (file.stored.unreadable().isEmpty()) {
        SettingsFile settings(path);
        loadInto(settings, file.state);
    }
    return file;
}

QJsonValue orNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// One object a line, so that the output is easy to read and to grep as well
// as to parse.
QString jsonLines(const QList<QJsonObject> &objects)
{
    if (objects.isEmpty())
        return QStringLiteral("[]\n");
    QString out = QStringLiteral("[\n");
    for (qsizetype i = 0; i < objects.size(); ++i) {
        out += QStringLiteral("  ") + QString::fromUtf8(QJsonDocument(objects[i]).toJson(QJsonDocument::Compact));
        out += i + 1 < objects.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    return out + QStringLiteral("]\n");
}

// Rows of cells, each column but the last padded to its widest cell. A cell
// wider than its column's cap (0: none) sticks out rather than widen it. A row
// of one cell is a heading and takes no part in the widths.
QString aligned(const QList<QStringList> &rows, const QList<int> &caps)
{
    QList<int> widths(caps.size(), 0);
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; row.size() > 1 && c + 1 < row.size() && c < caps.size(); ++c) {
            if (caps[c] == 0 || row[c].size() <= caps[c])
                widths[c] = std::max(widths[c], int(row[c].size()));
        }
    }
    QString out;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c].leftJustified(widths.value(c)) + QStringLiteral("  ") : row[c];
        while (line.endsWith(u' '))
            line.chop(1);
        out += line + u'\n';
    }
    return out;
}

bool isTextKind(const Setting &setting)
{
    return setting.kind == SettingKind::Number || setting.kind == SettingKind::Text || setting.kind == SettingKind::Path;
}

// A value as the text output shows it: a choice with its number.
QString displayed(const Setting &setting, const ControlState &state)
{
    if (setting.kind == SettingKind::Choice) {
        const int index = shownIndex(setting, state);
        return index < 0 ? QStringLiteral("none") : QStringLiteral("%1 %2").arg(index).arg(shownValue(setting, state));
    }
    return shownValue(setting, state);
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

QString unknownSetting(const QString &name)
{
    return QStringLiteral("unknown setting '%1' (forgebench list shows them all)").arg(name);
}

QString labelOf(const Setting &setting)
{
    return setting.fullLabel();
}

} // namespace

// --- list -------------------------------------------------------------------

Outcome listSettings(const QString &path, bool json)
{
    const LoadedFile file = loadFile(path);
    QList<QJsonObject> objects;
    QString out;
    QString page, group;
    QList<QStringList> rows;
    const auto flush = [&] {
        if (!rows.isEmpty())
            out += (out.isEmpty() ? QString() : QStringLiteral("\n")) + aligned(rows, {0, 0, 24});
        rows.clear();
    };
    for (const Setting &s : settings()) {
        const std::optional<QByteArray> stored = file.stored.value(s.section, s.key);
        if (json) {
            QJsonArray choices;
            for (const QString &choice : s.choices)
                choices.append(choice);
            objects.append(QJsonObject{
                {QStringLiteral("page"), s.page},
                {QStringLiteral("group"), orNull(s.group)},
                {QStringLiteral("label"), labelOf(s)},
                {QStringLiteral("setting"), s.name},
                {QStringLiteral("kind"), kindName(s.kind)},
                {QStringLiteral("value"), shownValue(s, file.state)},
                {QStringLiteral("index"), s.kind == SettingKind::Choice ? QJsonValue(shownIndex(s, file.state)) : QJsonValue()},
                {QStringLiteral("stored"), stored ? QJsonValue(file.stored.text(*stored)) : QJsonValue()},
                {QStringLiteral("default"), orNull(s.defaultValue)},
                {QStringLiteral("limit"), s.limit > 0 ? QJsonValue(s.limit) : QJsonValue()},
                {QStringLiteral("choices"), s.kind == SettingKind::Choice ? QJsonValue(choices) : QJsonValue()},
            });
            continue;
        }
        // The page's title, then its rows under the titles of their bars and
        // group boxes, as the window shows them.
        if (s.page != page) {
            flush();
            page = s.page;
            group.clear();
            rows.append({page});
        }
        if (s.group != group) {
            group = s.group;
            if (!group.isEmpty())
                rows.append({QStringLiteral("  ") + group + u':'});
        }
        QString label = s.label;
        if (!s.defaultValue.isEmpty())
            label += QStringLiteral(" (default %1)").arg(s.defaultValue);
        const QString indent = group.isEmpty() ? QStringLiteral("  ") : QStringLiteral("    ");
        rows.append({indent + s.name, kindName(s.kind), stored ? displayed(s, file.state) : QStringLiteral("(missing)"), label});
    }
    flush();
    return {json ? jsonLines(objects) : out, Done};
}

// --- get --------------------------------------------------------------------

Outcome getSettings(const QString &path, const QStringList &names, bool json)
{
    QStringList errors;
    QList<const Setting *> wanted;
    for (const QString &name : names) {
        if (const Setting *setting = findSetting(name))
            wanted.append(setting);
        else
            errors << unknownSetting(name);
    }
    if (!errors.isEmpty())
        throw Failure{Invalid, errors};

    const StoredValues stored = readStored(path);
    QString out;
    QList<QJsonObject> objects;
    for (const Setting *s : wanted) {
        const std::optional<QByteArray> value = stored.value(s->section, s->key);
        const std::optional<QString> text = value ? std::optional<QString>(stored.text(*value)) : std::nullopt;
        if (json)
            objects.append({{QStringLiteral("setting"), s->name}, {QStringLiteral("value"), orNull(text)}});
        else
            out += text.value_or(QString()) + u'\n';
    }
    return {json ? jsonLines(objects) : out, Done};
}

// --- set --------------------------------------------------------------------

namespace {

struct Assignment
{
    const Setting *setting;
    TypedValue value;
};

QList<Assignment> parseAssignments(const QStringList &assignments)
{
    QStringList errors;
    QList<Assignment> parsed;
    QSet<const Setting *> seen;
    for (const QString &assignment : assignments) {
        const qsizetype equals = assignment.indexOf(u'=');
        if (equals < 0) {
            errors << QStringLiteral("'%1' is not SETTING=VALUE").arg(assignment);
            continue;
        }
        const Setting *setting = findSetting(assignment.left(equals));
        if (!setting) {
            errors << unknownSetting(assignment.left(equals));
            continue;
        }
        if (seen.contains(setting)) {
            errors << QStringLiteral("%1 is given more than once").arg(setting->name);
            continue;
        }
        seen.insert(setting);
        QString reason;
        if (const std::optional<TypedValue> value = parseTyped(*setting, assignment.mid(equals + 1), &reason))
            parsed.append({setting, *value});
        else
            errors << QStringLiteral("%1: %2").arg(setting->name, reason);
    }
    if (!errors.isEmpty())
        throw Failure{Invalid, errors};
    return parsed;
}

} // namespace

void checkAssignments(const QStringList &assignments)
{
    parseAssignments(assignments);
}

namespace {

// A refusal raised inside the save transaction, which ends it unwritten.
struct Refused : AppError
{
    explicit Refused(Failure f) : AppError(f.messages.join(u' ')), failure(std::move(f)) {}
    Failure failure;
};

// The bytes a save writes for a checked value, as the window writes its
// control's state: "1" or "0" for boxes, the item's number for a choice, the
// text in the file's encoding. Nothing, with the reason in *problem, when the
// text does not fit the file.
std::optional<QByteArray> storedForm(const Assignment &a, TextEncoding encoding, QString *problem)
{
    switch (a.setting->kind) {
    case SettingKind::YesNo:
    case SettingKind::Check:
        return QByteArray(a.value.on ? "1" : "0");
    case SettingKind::Choice:
        return QByteArray::number(a.value.index);
    case SettingKind::Number:
    case SettingKind::Text:
    case SettingKind::Path:
        break;
    }
    std::optional<QByteArray> bytes = encodeText(a.value.text, encoding);
    if (!bytes)
        *problem = QStringLiteral("%1: %2 cannot be written in the file's encoding (%3)")
                       .arg(a.setting->name, quotedForMessage(a.value.text), encodingName(encoding));
    else if (bytes->size() > readableValueLength())
        *problem = QStringLiteral("%1: the value is %2 bytes long; the window reads at most %3")
                       .arg(a.setting->name)
                       .arg(bytes->size())
                       .arg(readableValueLength());
    else
        return bytes;
    return std::nullopt;
}

} // namespace

Outcome setSettings(const QString &path, const QStringList &assignments)
{
    const QList<Assignment> parsed = parseAssignments(assignments);
    const QString unableToWrite = QStringLiteral("Unable to write to %1.").arg(shownPath(path));

    // One transaction: the file is read once, the values given replace those
    // it holds then, and it is written once (not at all when every value is
    // already there). Every other byte stays as it is on disk at that moment.
    const FileUpdate update = [&](const FileContent &current) -> std::optional<QByteArray> {
        // A missing file is not created: it would hold nothing but these values.
        if (!current.identity.exists)
            throw Refused({FileError, {QStringLiteral("cannot read %1: No such file or directory").arg(shownPath(path))}});
        FileEncoding encoding;
        QString problem;
        std::optional<QByteArray> text = decodeFile(current.bytes, &encoding, &problem);
        if (!text)
            throw Refused({FileError, {QStringLiteral("cannot read %1: the file %2").arg(shownPath(path), notUtf16(current.bytes))}});
        IniDocument document(std::move(*text));
        QStringList errors;
        for (const Assignment &a : parsed) {
            const std::optional<QByteArray> value = storedForm(a, valueEncoding(encoding), &problem);
            if (!value) {
                errors << problem;
                continue;
            }
            const std::optional<QByteArrayView> stored = document.find(a.setting->section, a.setting->key);
            if (stored && *stored == QByteArrayView(*value))
                continue; // already there: the line keeps its bytes
            if (!document.setValue(a.setting->section, a.setting->key, *value, &problem))
                throw Refused({FileError, {unableToWrite + u' ' + problem}});
        }
        if (!errors.isEmpty())
            throw Refused({Invalid, errors});
        if (!document.isModified())
            return std::nullopt;
        std::optional<QByteArray> bytes = encodeFile(document.toBytes(platformNewLine()), encoding, &problem);
        if (!bytes)
            throw Refused({FileError, {unableToWrite + u' ' + problem}});
        return bytes;
    };
    QString reason;
    UpdateResult result = UpdateResult::Failed;
    try {
        result = updateFile(path, update, &reason);
    } catch (const Refused &refused) {
        throw refused.failure;
    } catch (const AppError &error) {
        throw fileFailure(error);
    }
    if (result == UpdateResult::Failed)
        throw Failure{FileError, {unableToWrite + u' ' + reason}};
    return {};
}

// --- check ------------------------------------------------------------------

namespace {

struct Problem
{
    int line = 0;       // 0 for the file as a whole or a missing setting
    QString what;       // the setting, "[Section]", or empty for the file
    QString setting;    // the setting's name, or empty
    QString code;
    QString message;
};

// A whole number as a load reads a choice: an optional sign, then digits.
std::optional<long long> wholeNumber(const QByteArray &value)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = QString::fromLatin1(value);
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const long long n = text.toLongLong(&ok);
    if (ok)
        return n;
    return text.startsWith(u'-') ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
}

QString shownForMissing(const Setting &s, const ControlState &state)
{
    switch (s.kind) {
    case SettingKind::Number:
    case SettingKind::Text:
    case SettingKind::Path:
        return QStringLiteral("an empty field");
    case SettingKind::Choice:
        return QStringLiteral("no choice");
    case SettingKind::YesNo:
    case SettingKind::Check:
        break;
    }
    return shownValue(s, state);
}

void checkValue(const Setting &s, const QByteArray &stored, const StoredValues &file, const ControlState &state,
                int line, QList<Problem> &problems)
{
    const auto add = [&](const char *code, const QString &message) {
        problems.append({line, s.name, s.name, QString::fromLatin1(code), message});
    };
    const QString text = file.text(stored);
    switch (s.kind) {
    case SettingKind::YesNo:
    case SettingKind::Check:
        if (stored != "0" && stored != "1")
            add("flag-value", QStringLiteral("holds %1, which the window reads as %2").arg(quotedForMessage(text), shownValue(s, state)));
        return;
    case SettingKind::Choice: {
        const int index = shownIndex(s, state);
        const std::optional<long long> number = wholeNumber(stored);
        if (!number)
            add("choice-value", QStringLiteral("holds %1, which is not a choice number: the window makes no choice").arg(quotedForMessage(text)));
        else if (*number != index)
            add("choice-value", index < 0
                    ? QStringLiteral("holds %1, which the window reads as no choice").arg(text)
                    : QStringLiteral("holds %1, beyond the %2 choices: the window shows %3 %4")
                          .arg(text)
                          .arg(s.choices.size())
                          .arg(index)
                          .arg(shownValue(s, state)));
        return;
    }
    case SettingKind::Number:
        if (!numericFieldTakes(text))
            add("number-characters", QStringLiteral("holds %1: a number field takes only the digits 0 to 9 and \".\"").arg(quotedForMessage(text)));
        break;
    case SettingKind::Path:
        if (normalizePath(text) != text)
            add("path-form", QStringLiteral("holds %1, which the window shows as %2").arg(quotedForMessage(text), quotedForMessage(normalizePath(text))));
        break;
    case SettingKind::Text:
        break;
    }
    if (s.limit > 0 && text.size() > s.limit)
        add("over-limit", QStringLiteral("holds %1, longer than the %2 characters its field takes: the window shows it "
                                         "whole, but an operator can only shorten it")
                              .arg(quotedForMessage(text))
                              .arg(s.limit));
    if (stored.size() > readableValueLength())
        add("too-long", QStringLiteral("is %1 bytes long: the window reads only the first %2")
                            .arg(stored.size())
                            .arg(readableValueLength()));
}

} // namespace

Outcome checkFile(const QString &path, bool json)
{
    const LoadedFile file = loadFile(path, true);
    QList<Problem> problems;
    QList<Problem> missing;
    QHash<QByteArray, QList<QByteArray>> keys;
    // A file the window cannot load at all has that one problem.
    for (const Setting &s : file.stored.unreadable().isEmpty() ? settings() : QList<Setting>()) {
        keys[s.section].append(s.key);
        const std::optional<QByteArray> stored = file.stored.value(s.section, s.key);
        if (!stored)
            missing.append({0, s.name, s.name, QStringLiteral("missing"),
                            QStringLiteral("missing: the window shows %1").arg(shownForMissing(s, file.state))});
        else
            checkValue(s, *stored, file.stored, file.state, file.stored.lineOf(s.section, s.key), problems);
    }
    for (const StoredValues::Repeat &repeat : file.stored.repeats(keys)) {
        if (repeat.key.isEmpty()) {
            const QString section = QStringLiteral("[%1]").arg(file.stored.text(repeat.section));
            problems.append({repeat.line, section, QString(), QStringLiteral("repeated-section"),
                             QStringLiteral("a second section of this name, which the window ignores")});
        } else {
            const Setting *s = findSetting(QStringLiteral("%1.%2").arg(file.stored.text(repeat.section), file.stored.text(repeat.key)));
            if (!s)
                continue;
            problems.append({repeat.line, s->name, s->name, QStringLiteral("repeated-key"),
                             QStringLiteral("a second key of this name in [%1], which the window ignores")
                                 .arg(file.stored.text(s->section))});
        }
    }
    std::stable_sort(problems.begin(), problems.end(), [](const Problem &a, const Problem &b) { return a.line < b.line; });
    if (const QString encoding = file.stored.encodingProblem(); !encoding.isEmpty())
        problems.prepend({0, QString(), QString(), QStringLiteral("encoding"), QStringLiteral("the file %1").arg(encoding)});
    problems += missing;

    const QString where = shownPath(path);
    if (json) {
        QList<QJsonObject> objects;
        for (const Problem &p : problems)
            objects.append({{QStringLiteral("file"), where},
                            {QStringLiteral("line"), p.line > 0 ? QJsonValue(p.line) : QJsonValue()},
                            {QStringLiteral("setting"), orNull(p.setting)},
                            {QStringLiteral("problem"), p.code},
                            {QStringLiteral("message"), p.message}});
        return {jsonLines(objects), problems.isEmpty() ? Done : Invalid};
    }
    if (problems.isEmpty())
        return {QStringLiteral("%1: no problems found\n").arg(where), Done};
    QString out;
    for (const Problem &p : problems) {
        out += where;
        if (p.line > 0)
            out += QStringLiteral(":%1").arg(p.line);
        out += QStringLiteral(": ");
        if (!p.what.isEmpty())
            out += p.what + QStringLiteral(": ");
        out += p.message + u'\n';
    }
    return {out, Invalid};
}

// --- diff -------------------------------------------------------------------

Outcome diffFiles(const QString &pathA, const QString &pathB, bool json)
{
    const LoadedFile a = loadFile(pathA);
    const LoadedFile b = loadFile(pathB);
    QList<QJsonObject> objects;
    QList<QStringList> rows;
    for (const Setting &s : settings()) {
        const bool inA = a.stored.value(s.section, s.key).has_value();
        const bool inB = b.stored.value(s.section, s.key).has_value();
        const QString valueA = shownValue(s, a.state), valueB = shownValue(s, b.state);
        if (inA == inB && valueA == valueB && shownIndex(s, a.state) == shownIndex(s, b.state))
            continue;
        if (json) {
            objects.append({{QStringLiteral("setting"), s.name},
                            {QStringLiteral("page"), s.page},
                            {QStringLiteral("label"), labelOf(s)},
                            {QStringLiteral("kind"), kindName(s.kind)},
                            {QStringLiteral("a"), inA ? QJsonValue(valueA) : QJsonValue()},
                            {QStringLiteral("b"), inB ? QJsonValue(valueB) : QJsonValue()}});
            continue;
        }
        const auto shown = [&](bool present, const ControlState &state) {
            if (!present)
                return QStringLiteral("(missing)");
            const QString value = displayed(s, state);
            return isTextKind(s) && (s.kind != SettingKind::Number || value.isEmpty()) ? quoted(value) : value;
        };
        rows.append({s.name + u':', shown(inA, a.state), QStringLiteral("->"), shown(inB, b.state),
                     QStringLiteral("(%1: %2)").arg(s.page, labelOf(s))});
    }
    if (json)
        return {jsonLines(objects), objects.isEmpty() ? Done : Invalid};
    return {aligned(rows, {0, 24, 0, 24}), rows.isEmpty() ? Done : Invalid};
}

} // namespace forge::cli
