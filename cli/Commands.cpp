/*
 * Carries out the headless commands that list, read, change, reset, create, check and compare
 * settings in a configuration file. Reading commands take an Input, which turns a pipe or standard
 * input into a private file, and load it as two views: the bytes stored on disk and the controls
 * as the window would fill them. They walk the table from settings() and set one view against the
 * other or against a second file. Changes are made inside a callback given to updateFile, so they
 * are computed from the content that call has read, and a refusal is thrown through it. Results
 * come back as an Outcome with text, notes and an exit status; failures leave as a Failure
 * carrying its status and messages. Names and values are checked before a file is opened, so that
 * a usage error is reported first.
 */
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
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <limits>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#endif

namespace forge::cli {

namespace {

// Used for messages only; files are opened by the path as it was given.
QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Standard input, whole, as bytes.
QByteArray readStandardInput(const QString &shown)
{
#ifdef Q_OS_WIN
    // In text mode Windows would turn CR LF into LF and stop at a Ctrl-Z byte, so the copy would
    // no longer match what was piped in.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        // fread returns a short count only at the end of input or on an error, so a short count
        // ends the loop and ferror afterwards tells the two apart.
        const size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
        bytes.append(buffer, qsizetype(got));
        // Tested after each piece, so an endless stream is given up at most one 64 KiB buffer past
        // the limit instead of filling memory.
        if (bytes.size() > MaxConfigFileSize)
            throw Failure{FileError, {QStringLiteral("cannot read %1: it is larger than 1 GiB").arg(shown)}};
        if (got < sizeof buffer)
            break;
    }
    if (std::ferror(stdin))
        throw Failure{FileError, {QStringLiteral("cannot read %1: a read error").arg(shown)}};
    return bytes;
}

// Whether a path names a pipe or a device, which is read as a stream.
bool isStreamPath(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return false;
#else
    struct stat info;
    // stat follows symbolic links, so a link to a pipe counts as a stream too. When stat fails, as
    // for a missing path, the answer is false and the ordinary file reading reports the problem.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode));
#endif
}

// A private folder holding a copy of a stream.
struct StreamCopy
{
    // QTemporaryDir deletes its folder when destroyed, so the copied file exists just as long as
    // something holds this object.
    QTemporaryDir dir;
};

// Writes bytes to a new file in a private folder; its path.
QString privateCopy(std::shared_ptr<void> &holder, const QByteArray &bytes, const QString &shown)
{
    // Kept in a shared_ptr<void>, which still runs the right destructor, so a holder need not know
    // this type.
    auto copy = std::make_shared<StreamCopy>();
    const QString path = copy->dir.filePath(QStringLiteral("Config.txt"));
    QFile file(path);
    // The tests run left to right: the folder must exist before a file is opened in it. flush is
    // part of the chain because the bytes may still sit in a buffer after write, and a full disk
    // would otherwise go unnoticed until the copy is read back short.
    if (!copy->dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw Failure{FileError, {QStringLiteral("cannot read %1: no room for a private copy").arg(shown)}};
    // Handed over only once the copy is complete. On a throw above, the local pointer is the last
    // owner and the folder goes away with it.
    holder = copy;
    return path;
}

} // namespace

// After construction the path names something that can be opened repeatedly, which a pipe cannot,
// and loadFile reads its input twice. Messages use the shown name, so the user sees "standard
// input" or the path given and not the private copy. An ordinary file is not opened here; a
// missing one is reported by the command that reads it.
Input::Input(const QString &given) : m_path(given), m_shown(given == QLatin1String("-") ? QStringLiteral("standard input") : shownPath(given))
{
    if (given == QLatin1String("-")) {
        m_path = privateCopy(m_copy, readStandardInput(m_shown), m_shown);
    } else if (isStreamPath(given)) {
        QFile stream(given);
        if (!stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw Failure{FileError, {QStringLiteral("cannot read %1: %2").arg(m_shown, stream.errorString())}};
        QByteArray bytes;
        // A pipe or device may claim to be at its end before anything has been read, so at least
        // one read is tried while no bytes have arrived. An empty piece then ends the loop.
        while (!stream.atEnd() || bytes.isEmpty()) {
            const QByteArray piece = stream.read(65536);
            if (piece.isEmpty())
                break;
            bytes += piece;
            if (bytes.size() > MaxConfigFileSize)
                throw Failure{FileError, {QStringLiteral("cannot read %1: it is larger than 1 GiB").arg(m_shown)}};
        }
        m_path = privateCopy(m_copy, bytes, m_shown);
    }
}

Input::~Input() = default;

namespace {

// A file as the window would see it: its stored values, and the controls a
// load fills from it.
struct LoadedFile
{
    // What the file holds, byte for byte, including which keys are missing and on which lines the
    // others stand.
    StoredValues stored;
    // What the controls show after a load. It keeps its default-constructed content when the file
    // is unreadable, so test stored.unreadable() before relying on it.
    ControlState state;
};

// An AppError's lines ("Unable to write to PATH." and the reason) as one.
Failure fileFailure(const AppError &error)
{
    // Each message of a Failure is one line, so "Unable to write to X.", a line break and a reason
    // become "Unable to write to X. reason".
    return Failure{FileError, {error.message().split(u'\n', Qt::SkipEmptyParts).join(u' ')}};
}

// The file's values; a file a load cannot read at all is a failure unless
// `evenUnreadable`.
StoredValues readStored(const Input &input, bool evenUnreadable = false)
{
    QString error;
    // Two kinds of failure are told apart. No result means the bytes could not be read at all. A
    // result whose unreadable() has text means the bytes were read but a load cannot use them;
    // checkFile lets that one through so as to report it as a problem.
    std::optional<StoredValues> stored = StoredValues::read(input.path(), &error);
    if (!stored)
        throw Failure{FileError, {QStringLiteral("cannot read %1: %2").arg(input.shown(), error)}};
    if (!evenUnreadable && !stored->unreadable().isEmpty())
        throw Failure{FileError, {QStringLiteral("cannot read %1: the file %2").arg(input.shown(), stored->unreadable())}};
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

// Reads the file once for its stored values and again through SettingsFile for the controls, so
// the second view comes from the window's own load code rather than from an imitation of it. With
// evenUnreadable the second step may be skipped, which leaves the controls untouched.
LoadedFile loadFile(const Input &input, bool evenUnreadable = false)
{
    LoadedFile file{readStored(input, evenUnreadable), ControlState()};
    if (file.stored.unreadable().isEmpty()) {
        SettingsFile settings(input.path());
        loadInto(settings, file.state);
    }
    return file;
}

// A missing value becomes null while a present but empty one stays "", so a reader of the JSON can
// tell them apart.
QJsonValue orNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// In this overload empty text becomes null, which suits groups and defaults, where empty means
// there is none. The argument's type picks the overload: pass an optional where empty and missing
// must differ.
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
        // Compact JSON has no line breaks, since those inside strings are escaped, so each object
        // stays on one line.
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
    // There is one width for each entry of caps, and the last cell of a row is not measured. With
    // a cap of 24, cells of 10 and 30 characters give a width of 10: the long cell pushes its own
    // row to the right and leaves the others alone.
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
        // value(c) yields 0 for a column beyond caps, so such a cell is followed by the two-space
        // gap alone. leftJustified does not cut, so an over-wide cell is printed whole.
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c].leftJustified(widths.value(c)) + QStringLiteral("  ") : row[c];
        // An empty last cell would otherwise leave the padding of the column before it at the end
        // of the line.
        while (line.endsWith(u' '))
            line.chop(1);
        out += line + u'\n';
    }
    return out;
}

// The kinds whose value is free text rather than a box or a choice number.
bool isTextKind(const Setting &setting)
{
    return setting.kind == SettingKind::Number || setting.kind == SettingKind::Text || setting.kind == SettingKind::Path;
}

// A value as the text output shows it: a choice with its number.
QString displayed(const Setting &setting, const ControlState &state)
{
    if (setting.kind == SettingKind::Choice) {
        // A negative index means that no item is chosen, so there is no number or name to print.
        // Otherwise the number stands first, as in "2 Name", because the number is what the file
        // stores.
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

// The value a new file holds: the setting's default, or for one without a
// default an empty field, an unchecked box, the first choice.
QString initialValue(const Setting &setting)
{
    if (!setting.defaultValue.isEmpty())
        return setting.defaultValue;
    switch (setting.kind) {
    case SettingKind::YesNo:
    case SettingKind::Check:
        return QStringLiteral("0");
    case SettingKind::Choice:
        return QStringLiteral("0");
    case SettingKind::Number:
    case SettingKind::Text:
    case SettingKind::Path:
        break;
    }
    // Empty text passes isNumber, so a number field without a default is not turned down there
    // when it is reset.
    return {};
}

} // namespace

// --- list -------------------------------------------------------------------

Outcome listSettings(const Input &input, ListFormat format)
{
    const bool json = format == ListFormat::Json;
    // An unreadable file throws here for all formats, so the code below can rely on both views.
    const LoadedFile file = loadFile(input);
    if (format == ListFormat::Pairs) {
        // What `set --from` reads back: the stored values, missing ones left out.
        QString out;
        for (const Setting &s : settings()) {
            // Prints the stored text, not what the window shows, so setting it again gives the
            // same value. Both strings go into one arg call, so a "%1" inside a value is not taken
            // for a place marker.
            if (const std::optional<QByteArray> stored = file.stored.value(s.section, s.key))
                out += QStringLiteral("%1=%2\n").arg(s.name, file.stored.text(*stored));
        }
        return {out, Done};
    }
    QList<QJsonObject> objects;
    QString out;
    QString page, group;
    QList<QStringList> rows;
    // Each page is laid out on its own, so a long name on one page does not widen the others. The
    // third column, the value, is capped at 24. A blank line goes between pages but not before the
    // first.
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
            // "value" is what the window shows and "stored" is the text on disk; they can differ
            // when a load reads the text as something else. Fields that do not apply, such as the
            // index of a check box, are null rather than left out, so the objects all have the
            // same keys.
            objects.append(QJsonObject{
                {QStringLiteral("page"), s.page},
                {QStringLiteral("group"), orNull(s.group)},
                {QStringLiteral("label"), labelOf(s)},
                {QStringLiteral("setting"), s.name},
                {QStringLiteral("kind"), kindName(s.kind)},
                {QStringLiteral("value"), shownValue(s, file.state)},
                {QStringLiteral("index"), s.kind == SettingKind::Choice ? QJsonValue(shownIndex(s, file.state)) : QJsonValue()},
                {QStringLiteral("stored"), stored ? QJsonValue(file.stored.text(*stored)) : QJsonValue()},
                {QStringLiteral("missing"), !stored},
                {QStringLiteral("default"), orNull(s.defaultValue)},
                {QStringLiteral("limit"), s.limit > 0 ? QJsonValue(s.limit) : QJsonValue()},
                {QStringLiteral("choices"), s.kind == SettingKind::Choice ? QJsonValue(choices) : QJsonValue()},
            });
            continue;
        }
        // The page's title, then its rows under the titles of their bars and
        // group boxes, as the window shows them.
        if (s.page != page) {
            // Prints the rows of the page before; those of the last page are printed by the flush
            // after the loop.
            flush();
            page = s.page;
            // Without this, a first group with the same title as the last group of the previous
            // page would get no heading.
            group.clear();
            rows.append({page});
        }
        // A return to settings without a group clears the title and prints no heading; the rows
        // then go back to the two-space indent.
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

Outcome getSettings(const Input &input, const QStringList &names, bool json, bool orDefault)
{
    // All names are looked up before the file is read, so one run reports every unknown name.
    QStringList errors;
    QList<const Setting *> wanted;
    for (const QString &name : names) {
        if (const Setting *setting = findSetting(name))
            wanted.append(setting);
        else
            errors << unknownSetting(name);
    }
    if (!errors.isEmpty())
        throw Failure{Usage, errors};

    const StoredValues stored = readStored(input);
    Outcome outcome;
    QList<QJsonObject> objects;
    for (const Setting *s : wanted) {
        const std::optional<QByteArray> value = stored.value(s->section, s->key);
        // An empty optional stands for a missing key. With orDefault it is filled with the
        // default, which may be empty text, and the status is left alone; "missing" still says
        // true in the JSON. Without it the missing key adds a note and makes the status Found.
        std::optional<QString> text = value ? std::optional<QString>(stored.text(*value)) : std::nullopt;
        const bool missing = !text;
        if (missing && orDefault)
            text = s->defaultValue;
        else if (missing)
            outcome.notes << QStringLiteral("%1: %2 is missing (--default prints its default)").arg(input.shown(), s->name);
        if (missing && !orDefault)
            outcome.status = Found;
        if (json)
            objects.append({{QStringLiteral("setting"), s->name}, {QStringLiteral("value"), orNull(text)}, {QStringLiteral("missing"), missing}});
        else if (text)
            outcome.output += *text + u'\n';
        else
            outcome.output += u'\n';
    }
    if (json)
        outcome.output = jsonLines(objects);
    return outcome;
}

// --- set --------------------------------------------------------------------

namespace {

// A number field's text that reads as a number: digits with at most one
// decimal point among or after them; empty text too (an empty field).
bool isNumber(const QString &text)
{
    // Accepts "12", "12.", ".5" and empty text; turns down ".", "1.2.3", "-1" and "1e5".
    static const QRegularExpression number(QStringLiteral("^([0-9]+(\\.[0-9]*)?|\\.[0-9]+)?$"));
    return number.match(text).hasMatch();
}

struct Assignment
{
    // Points into the settings table and is not owned. parseAssignments also relies on one setting
    // having one address to find repeats.
    const Setting *setting;
    TypedValue value;
};

QList<Assignment> parseAssignments(const QStringList &assignments)
{
    QStringList errors;
    QList<Assignment> parsed;
    QSet<const Setting *> seen;
    for (const QString &assignment : assignments) {
        // Split at the first "=", so a value may contain more of them: "a=b=c" gives the name "a"
        // and the value "b=c".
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
        // Compares the setting found rather than the name typed, so two spellings that lead to the
        // same setting count as a repeat. It is recorded before its value is parsed, so a repeat
        // is reported even when the first value was bad.
        if (seen.contains(setting)) {
            errors << QStringLiteral("%1 is given more than once").arg(setting->name);
            continue;
        }
        seen.insert(setting);
        QString reason;
        const QString typed = assignment.mid(equals + 1);
        if (const std::optional<TypedValue> value = parseTyped(*setting, typed, &reason)) {
            // A second test for number fields, on top of what parseTyped accepts: checkValue
            // reports stored text that fails isNumber, so it is not let into a file here. The
            // message quotes what was typed, not the parsed text.
            if (setting->kind == SettingKind::Number && !isNumber(value->text))
                errors << QStringLiteral("%1: %2 is not a number").arg(setting->name, quotedForMessage(typed));
            else
                parsed.append({setting, *value});
        } else {
            errors << QStringLiteral("%1: %2").arg(setting->name, reason);
        }
    }
    // Thrown after the loop so that one run names every mistake; a single bad argument keeps all
    // the others from being applied.
    if (!errors.isEmpty())
        throw Failure{Usage, errors};
    return parsed;
}

} // namespace

void checkAssignments(const QStringList &assignments)
{
    // The result is dropped; the call is made for the Failure it throws. No file is touched, so a
    // caller can check arguments before it has one.
    parseAssignments(assignments);
}

namespace {

// A refusal raised inside the save transaction, which ends it unwritten.
struct Refused : AppError
{
    // The base class is built before the member, so the messages are joined before f is moved
    // from.
    explicit Refused(Failure f) : AppError(f.messages.join(u' ')), failure(std::move(f)) {}
    // The whole refusal, with its own status and separate messages, for the catch blocks to throw
    // on; the text in AppError holds only the joined lines.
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
    // Only text can fail to fit. The limit counts encoded bytes, not characters, so a letter that
    // takes two bytes in UTF-8 uses up two; a value of exactly the readable length is accepted.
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

namespace {

// A line-by-line diff of two texts in the unified format, with three lines of
// context: "" when they are the same.
QString unifiedDiff(const QByteArray &before, const QByteArray &after, const QString &name)
{
    // Each line keeps its line feed, so "a\nb" gives "a\n" and "b", and a last line that gains or
    // loses its line feed shows up as a change. Empty text gives no lines.
    const auto lines = [](const QByteArray &text) {
        QList<QByteArray> out;
        qsizetype start = 0;
        while (start < text.size()) {
            qsizetype end = text.indexOf('\n', start);
            end = end < 0 ? text.size() : end + 1;
            out.append(text.mid(start, end - start));
            start = end;
        }
        return out;
    };
    const QList<QByteArray> a = lines(before), b = lines(after);
    const int n = int(a.size()), m = int(b.size());
    // Myers' greedy search, keeping each round's furthest reaches.
    const int max = n + m;
    std::vector<std::vector<int>> trace;
    // v[offset + k] is the furthest x reached on diagonal k, where k = x - y. Round d reads the
    // diagonals next to its own, from -max - 1 to max + 1, which is why there are 2 * max + 3
    // cells and offset is max + 1.
    std::vector<int> v(2 * size_t(max) + 3, 0);
    const int offset = max + 1;
    int found = -1;
    // d counts the edits made so far. An edit moves to a neighbouring diagonal, so round d touches
    // only every second one. It reads those written in round d - 1 and writes the ones between, so
    // a single array is enough.
    for (int d = 0; d <= max && found < 0; ++d) {
        for (int k = -d; k <= d; k += 2) {
            // Steps from k + 1 to insert a line of b, which leaves x as it is, or from k - 1 to
            // delete a line of a, which adds one to x; the edges have only one neighbour to come
            // from. On a tie it deletes, so removed lines tend to stand before added ones.
            int x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])) ? v[offset + k + 1] : v[offset + k - 1] + 1;
            int y = x - k;
            // Equal lines cost no edit, so each path runs along them as far as it can.
            while (x < n && y < m && a[x] == b[y])
                ++x, ++y;
            v[offset + k] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
        // Saved for the final round as well, since the break leaves only the inner loop; trace[d]
        // is therefore the state after round d.
        trace.push_back(v);
    }
    // Back from the end: the edit script as (kind, index) from the start.
    struct Edit { char kind; int a; int b; };
    std::vector<Edit> edits;
    int x = n, y = m;
    // For a, b, c against a, c the search ends with d = 1 on diagonal 1. Going back yields c kept,
    // b deleted, a kept, which is then reversed.
    for (int d = found; d >= 0; --d) {
        // Round d started from what round d - 1 left. For d = 0 there is no earlier round, and
        // trace[0] only gives the reference something to bind to; its numbers are not used.
        const std::vector<int> &pv = d > 0 ? trace[d - 1] : trace[0];
        const int k = x - y;
        int prevK = 0;
        // Must make the same choice as the forward search, ties included, or the way back would
        // leave the path that was found.
        if (d > 0)
            prevK = (k == -d || (k != d && pv[offset + k - 1] < pv[offset + k + 1])) ? k + 1 : k - 1;
        const int prevX = d > 0 ? pv[offset + prevK] : 0, prevY = prevX - prevK;
        // Undoes the run of equal lines that followed the edit of this round; what remains is the
        // edit itself.
        while (x > prevX && y > prevY) {
            --x, --y;
            edits.push_back({' ', x, y});
        }
        if (d > 0) {
            // An unchanged x means that the step was an insertion. Each edit records how many
            // lines of a and of b stand before it, and the hunk headers are worked out from those
            // numbers.
            if (x == prevX)
                edits.push_back({'+', x, --y});
            else
                edits.push_back({'-', --x, y});
        }
    }
    std::reverse(edits.begin(), edits.end());
    QByteArray out;
    const auto show = [](char kind, const QByteArray &line) {
        // A line without a line feed can only be the last of its text; the marker line follows it
        // as the unified format asks, and the next line of output still starts on its own.
        QByteArray text = kind + line;
        if (!text.endsWith('\n'))
            text += "\n\\ No newline at end of file\n";
        return text;
    };
    constexpr int Context = 3;
    for (size_t i = 0; i < edits.size();) {
        if (edits[i].kind == ' ') {
            ++i;
            continue;
        }
        // A hunk: from Context lines before this change to Context lines
        // after the last change closer than 2 * Context to the one before.
        size_t first = i >= Context ? i - Context : 0;
        while (first < i && edits[first].kind != ' ')
            ++first;
        // Six unchanged lines or fewer between two changes keep them in one hunk. Changes at edits
        // 10 and 17 are shown together; with changes at 10 and 18 the first hunk ends with edit 13
        // and the next begins with edit 15, so hunks do not overlap.
        size_t last = i;
        for (size_t j = i; j < edits.size(); ++j) {
            if (edits[j].kind != ' ')
                last = j;
            else if (j - last > 2 * Context)
                break;
        }
        const size_t end = std::min(edits.size(), last + 1 + Context);
        int aCount = 0, bCount = 0;
        QByteArray body;
        for (size_t j = first; j < end; ++j) {
            const Edit &e = edits[j];
            // Unchanged lines count on both sides, removed ones only for a, added ones only for b.
            if (e.kind != '+')
                ++aCount;
            if (e.kind != '-')
                ++bCount;
            body += show(e.kind, e.kind == '+' ? b[e.b] : a[e.a]);
        }
        // Line numbers start at 1, except that a side with no lines in the hunk names the line
        // before it. Adding two lines to an empty file gives "-0,0 +1,2"; dropping b from a, b, c
        // gives "-1,3 +1,2".
        const int aStart = edits[first].a + (aCount > 0 ? 1 : 0), bStart = edits[first].b + (bCount > 0 ? 1 : 0);
        out += QStringLiteral("@@ -%1,%2 +%3,%4 @@\n").arg(aStart).arg(aCount).arg(bStart).arg(bCount).toUtf8() + body;
        i = end;
    }
    if (out.isEmpty())
        return {};
    // One arg call fills in both markers. The body is added afterwards, so a "%" in the file's
    // lines is left alone.
    return QStringLiteral("--- %1\n+++ %1\n").arg(name) + QString::fromUtf8(out);
}

// A file's text for a diff: UTF-16 as UTF-8, any other file as it is.
QByteArray diffText(const QByteArray &bytes)
{
    // UTF-16 has to be decoded first because splitting its bytes at '\n' would cut characters in
    // half. The result is for display only and is not written back. If decoding fails, the raw
    // bytes are compared.
    FileEncoding encoding;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        if (std::optional<QByteArray> text = decodeFile(bytes, &encoding))
            return *text;
    }
    return bytes;
}

} // namespace

Outcome setSettings(const QString &path, const QStringList &assignments, const SetOptions &options)
{
    const QList<Assignment> parsed = parseAssignments(assignments);
    // Standard input, or the file for a dry run: the change is made to a
    // private copy, which is then printed or compared.
    std::optional<Input> input;
    // Owns the folder that target may point into, as input does for a stream, so both must live
    // until the last read of target below.
    std::shared_ptr<void> copy;
    QByteArray before;
    QString target = path;
    if (options.toOutput || options.dryRun) {
        input.emplace(path);
        if (!input->isStream()) {
            FileContent content;
            QString reason;
            if (!readWholeFile(path, &content, &reason))
                throw Failure{FileError, {QStringLiteral("cannot read %1: %2").arg(input->shown(), reason)}};
            // A missing file does not make readWholeFile fail; it is seen only in identity.exists.
            if (!content.identity.exists)
                throw Failure{FileError, {QStringLiteral("cannot read %1: No such file or directory").arg(input->shown())}};
            before = content.bytes;
            target = privateCopy(copy, before, input->shown());
        } else {
            // A stream already lives in a private copy made by Input, so that copy can be changed
            // in place and needs no second one.
            target = input->path();
            QFile file(target);
            if (file.open(QIODevice::ReadOnly))
                before = file.readAll();
        }
    }
    // Messages name what the user gave, even when target is a private copy.
    const QString shown = input ? input->shown() : shownPath(path);
    const QString unableToWrite = QStringLiteral("Unable to write to %1.").arg(shown);

    // One transaction: the file is read once, the values given replace those
    // it holds then, and it is written once (not at all when every value is
    // already there). Every other byte stays as it is on disk at that moment.
    QList<bool> changed;
    const FileUpdate update = [&](const FileContent &current) -> std::optional<QByteArray> {
        // Starting afresh keeps one flag for each assignment, however often the callback is run.
        changed.clear();
        // A missing file is not created: it would hold nothing but these values.
        if (!current.identity.exists)
            throw Refused({FileError, {QStringLiteral("cannot read %1: No such file or directory").arg(shown)}});
        FileEncoding encoding;
        QString problem;
        std::optional<QByteArray> text = decodeFile(current.bytes, &encoding, &problem);
        if (!text)
            throw Refused({FileError, {QStringLiteral("cannot read %1: the file %2").arg(shown, notUtf16(current.bytes))}});
        IniDocument document(std::move(*text));
        QStringList errors;
        for (const Assignment &a : parsed) {
            // Added before anything can skip the rest of the loop, so changed[i] belongs to
            // parsed[i]; the JSON report pairs them by index.
            changed.append(false);
            // A value that does not fit is noted and the loop goes on, so all of them are reported
            // together. The throw after the loop then keeps the document, perhaps partly changed
            // in memory, from being written.
            const std::optional<QByteArray> value = storedForm(a, valueEncoding(encoding), &problem);
            if (!value) {
                errors << problem;
                continue;
            }
            const std::optional<QByteArrayView> stored = document.find(a.setting->section, a.setting->key);
            if (stored && *stored == QByteArrayView(*value))
                continue; // already there: the line keeps its bytes
            changed.back() = true;
            if (!document.setValue(a.setting->section, a.setting->key, *value, &problem))
                throw Refused({FileError, {unableToWrite + u' ' + problem}});
        }
        if (!errors.isEmpty())
            throw Refused({Usage, errors});
        // No content means that no write is wanted. The result is then not Written, and the
        // command reports the file as unchanged.
        if (!document.isModified())
            return std::nullopt;
        // Encoded the way decodeFile found the file, so a UTF-16 file is not turned into UTF-8 by
        // a change to one value.
        std::optional<QByteArray> bytes = encodeFile(document.toBytes(platformNewLine()), encoding, &problem);
        if (!bytes)
            throw Refused({FileError, {unableToWrite + u' ' + problem}});
        return bytes;
    };
    QString reason;
    UpdateResult result = UpdateResult::Failed;
    try {
        result = updateFile(target, update, &reason);
    } catch (const Refused &refused) {
        throw refused.failure;
    } catch (const AppError &error) {
        throw fileFailure(error);
    }
    if (result == UpdateResult::Failed)
        throw Failure{FileError, {unableToWrite + u' ' + reason}};

    // True for a dry run as well, where the write went to the private copy.
    const bool anyChange = result == UpdateResult::Written;
    Outcome outcome;
    if (options.toOutput || options.dryRun) {
        QFile file(target);
        // Stays in use when no value changed, since the copy then still holds the original bytes.
        QByteArray after = before;
        if (anyChange && file.open(QIODevice::ReadOnly))
            after = file.readAll();
        // A dry run wins when both options are given: it shows a diff, not the file's content.
        // With JSON the diff goes into the report below instead.
        if (options.toOutput && !options.dryRun)
            outcome.rawOutput = after;
        else if (!options.json)
            outcome.output = unifiedDiff(diffText(before), diffText(after), shown);
    }
    if (options.verbose)
        outcome.notes << QStringLiteral("%1: %2%3").arg(shown, anyChange ? QStringLiteral("changed") : QStringLiteral("unchanged"),
                                                        options.dryRun && anyChange ? QStringLiteral(" (dry run: not written)") : QString());
    if (options.json) {
        QJsonArray items;
        for (qsizetype i = 0; i < parsed.size(); ++i)
            items.append(QJsonObject{{QStringLiteral("setting"), parsed[i].setting->name}, {QStringLiteral("changed"), changed.value(i)}});
        // "changed" tells whether the values differ from those in the file, "written" whether the
        // user's own file was altered. A dry run that would change something says true and false.
        QJsonObject report{{QStringLiteral("file"), shown}, {QStringLiteral("changed"), anyChange},
                           {QStringLiteral("written"), anyChange && !options.dryRun && !options.toOutput}, {QStringLiteral("settings"), items}};
        if (options.dryRun) {
            QFile file(target);
            QByteArray after = before;
            if (anyChange && file.open(QIODevice::ReadOnly))
                after = file.readAll();
            report.insert(QStringLiteral("diff"), unifiedDiff(diffText(before), diffText(after), shown));
        }
        const QString text = QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact)) + u'\n';
        // The output already holds the file's bytes in this case, and a report mixed into them
        // would spoil the file, so it goes to the notes.
        if (options.toOutput && !options.dryRun)
            outcome.notes << text.trimmed();
        else
            outcome.output = text;
    }
    return outcome;
}

Outcome resetSettings(const QString &path, const QStringList &names, const SetOptions &options)
{
    // Turns each name into the SETTING=VALUE text a user would type, a box without a default
    // becoming "NAME=0", and leaves the rest to setSettings. A name given twice is therefore
    // refused there, and all options work as they do for set.
    QStringList assignments, errors;
    for (const QString &name : names) {
        const Setting *setting = findSetting(name);
        if (!setting)
            errors << unknownSetting(name);
        else
            assignments << QStringLiteral("%1=%2").arg(setting->name, initialValue(*setting));
    }
    if (!errors.isEmpty())
        throw Failure{Usage, errors};
    return setSettings(path, assignments, options);
}

Outcome initFile(const QString &path)
{
    IniDocument document;
    QString problem;
    // Follows the order of the settings table and sends each initial value through parseTyped and
    // storedForm, the same steps a set takes, so the new file holds values in the form a save
    // writes.
    for (const Setting &s : settings()) {
        QString reason;
        const std::optional<TypedValue> value = parseTyped(s, initialValue(s), &reason);
        if (!value)
            continue;
        const std::optional<QByteArray> bytes = storedForm({&s, *value}, TextEncoding::Utf8, &problem);
        if (bytes)
            document.setValue(s.section, s.key, *bytes);
    }
    const QByteArray bytes = document.toBytes(platformNewLine());
    const FileUpdate update = [&](const FileContent &current) -> std::optional<QByteArray> {
        // Tested inside the transaction, against the state updateFile itself has seen, and not
        // before it, when another program could still create the file in between.
        if (current.identity.exists)
            throw Refused({FileError, {QStringLiteral("%1 already exists: init creates a new file only").arg(shownPath(path))}});
        return bytes;
    };
    QString reason;
    try {
        if (updateFile(path, update, &reason) == UpdateResult::Failed)
            throw Failure{FileError, {QStringLiteral("Unable to write to %1. %2").arg(shownPath(path), reason)}};
    } catch (const Refused &refused) {
        throw refused.failure;
    } catch (const AppError &error) {
        throw fileFailure(error);
    }
    return {};
}

// --- check ------------------------------------------------------------------

namespace {

struct Problem
{
    int line = 0;       // 0 for the file as a whole or a missing setting
    QString what;       // the setting, "[Section]", or empty for the file
    QString setting;    // the setting's name, or empty
    // One of the names in problemKinds(); checkFile compares it with the kinds to ignore.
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
    // Digits too large for a long long are still a number, so they are pinned to the nearest end
    // of the range. A choice of "99999999999999999999" is then reported as beyond the choices and
    // not as no number at all.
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
    // A box has no empty state to describe, so the value that the load gave it is named.
    return shownValue(s, state);
}

// Sets the stored bytes against what the load made of them and adds a problem where the two part.
// Boxes and choices return early with one problem at most. Text kinds go on to the length tests,
// so one value can be reported for its form and for its length.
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
        // Compares the exact bytes, so "01" or "true" is reported together with the state the
        // window gave the box.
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
        // Characters are tested before form, so a value gets one of these two problems and not
        // both.
        if (!numericFieldTakes(text))
            add("number-characters", QStringLiteral("holds %1: a number field takes only the digits 0 to 9 and \".\"").arg(quotedForMessage(text)));
        else if (!isNumber(text))
            add("not-a-number", QStringLiteral("holds %1, which is not a number").arg(quotedForMessage(text)));
        break;
    case SettingKind::Path:
        if (normalizePath(text) != text)
            add("path-form", QStringLiteral("holds %1, which the window shows as %2").arg(quotedForMessage(text), quotedForMessage(normalizePath(text))));
        break;
    case SettingKind::Text:
        break;
    }
    // This limit counts characters and 0 means there is none; the next one counts stored bytes. A
    // long value can break both.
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

// How many single-character edits (insert, delete, replace, swap of two
// neighbours) turn one name into the other, letter case aside.
int editDistance(const QString &a, const QString &b)
{
    const QString x = a.toLower(), y = b.toLower();
    const qsizetype n = x.size(), m = y.size();
    // d[i][j] is the number of edits between the first i letters of x and the first j of y. The
    // extra row and column stand for empty text, which takes one edit for each letter of the other
    // name.
    std::vector<std::vector<int>> d(size_t(n + 1), std::vector<int>(size_t(m + 1)));
    for (qsizetype i = 0; i <= n; ++i)
        d[i][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        d[0][j] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
            // A swap of neighbours counts as one edit instead of two replacements: "widht" and
            // "width" are 1 apart, since d[3][3] is 0 for the shared "wid".
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

// The known name nearest to `name` when it is near enough to be a slip of
// the keyboard; empty text otherwise.
QString nearest(const QString &name, const QStringList &known)
{
    QString best;
    // Allows a third of the name's length in edits, but at least 1 and at most 3: 1 for four
    // letters, 2 for six, 3 for nine or more. The added 1 makes up for the strict comparison
    // below, which also lets the first of equally near names win.
    int bestDistance = std::max<int>(1, std::min<int>(3, int(name.size()) / 3)) + 1;
    for (const QString &candidate : known) {
        const int distance = editDistance(name, candidate);
        if (distance < bestDistance)
            best = candidate, bestDistance = distance;
    }
    return best;
}

// A section's name as the settings spell it.
QString knownSection(const QByteArray &section)
{
    for (const Setting &s : settings()) {
        if (s.section.compare(section, Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(s.section);
    }
    // A section that no setting uses keeps the spelling it has in the file.
    return QString::fromLatin1(section);
}

// Section and key lines that name nothing the window knows but are near a
// name it knows: a slip of the keyboard, which the window would not read.
// Others (a section of the game's own) are left alone.
void checkNames(const StoredValues &stored, QList<Problem> &problems)
{
    QHash<QByteArray, QStringList> keysOf; // lower-case section to its keys
    QStringList sections;
    for (const Setting &s : settings()) {
        QStringList &keys = keysOf[s.section.toLower()];
        // The list is empty only the first time a section comes up, because a key is added right
        // after, so each section is listed once.
        if (keys.isEmpty())
            sections << QString::fromLatin1(s.section);
        keys << QString::fromLatin1(s.key);
    }
    for (const StoredValues::Name &name : stored.names()) {
        const QString section = stored.text(name.section);
        const auto known = keysOf.constFind(name.section.toLower());
        if (name.key.isEmpty()) {
            // Lower case on both sides, so a section that differs only in letter case is not
            // reported.
            if (known != keysOf.constEnd())
                continue;
            // Sections far from every known one are the game's own.
            const QString near = nearest(section, sections);
            if (!near.isEmpty())
                problems.append({name.line, QStringLiteral("[%1]").arg(section), QString(), QStringLiteral("unknown-section"),
                                 QStringLiteral("a section the window does not know; did you mean [%1]?").arg(near)});
            continue;
        }
        if (known == keysOf.constEnd())
            continue; // its section is reported
        const QString key = stored.text(name.key);
        // A known key is accepted in any letter case; one that is near none of its section's keys
        // passes without a report as well.
        if (known->contains(key, Qt::CaseInsensitive))
            continue;
        const QString near = nearest(key, *known);
        if (!near.isEmpty())
            problems.append({name.line, QStringLiteral("%1.%2").arg(section, key), QString(), QStringLiteral("unknown-key"),
                             QStringLiteral("a key the window does not know; did you mean %1.%2?").arg(knownSection(name.section), near)});
    }
}

} // namespace

QStringList problemKinds()
{
    // These texts must match the codes given to Problem in checkValue, checkNames and checkFile. A
    // new code has to be added here too.
    return {QStringLiteral("encoding"), QStringLiteral("missing"), QStringLiteral("unknown-section"), QStringLiteral("unknown-key"),
            QStringLiteral("repeated-section"), QStringLiteral("repeated-key"), QStringLiteral("flag-value"),
            QStringLiteral("choice-value"), QStringLiteral("number-characters"), QStringLiteral("not-a-number"),
            QStringLiteral("path-form"), QStringLiteral("over-limit"), QStringLiteral("too-long")};
}

Outcome checkFile(const Input &input, bool json, const QStringList &ignored)
{
    const LoadedFile file = loadFile(input, true);
    QList<Problem> problems;
    QList<Problem> missing;
    QHash<QByteArray, QList<QByteArray>> keys;
    // A file the window cannot load at all has that one problem.
    for (const Setting &s : file.stored.unreadable().isEmpty() ? settings() : QList<Setting>()) {
        // Collects the known keys by section, so the search for repeats is given only names that
        // the settings use.
        keys[s.section].append(s.key);
        const std::optional<QByteArray> stored = file.stored.value(s.section, s.key);
        if (!stored)
            missing.append({0, s.name, s.name, QStringLiteral("missing"),
                            QStringLiteral("missing: the window shows %1").arg(shownForMissing(s, file.state))});
        else
            checkValue(s, *stored, file.stored, file.state, file.stored.lineOf(s.section, s.key), problems);
    }
    for (const StoredValues::Repeat &repeat : file.stored.repeats(keys)) {
        // An empty key marks a repeated section header; otherwise the line repeats a key within
        // its section.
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
    if (file.stored.unreadable().isEmpty())
        checkNames(file.stored, problems);
    // A stable sort keeps problems on the same line in the order they were found, a bad value
    // before a repeated key.
    std::stable_sort(problems.begin(), problems.end(), [](const Problem &a, const Problem &b) { return a.line < b.line; });
    // Put in front after the sort, since it concerns the whole file and has no line.
    if (const QString encoding = file.stored.encodingProblem(); !encoding.isEmpty())
        problems.prepend({0, QString(), QString(), QStringLiteral("encoding"), QStringLiteral("the file %1").arg(encoding)});
    problems += missing;
    // Done last, on the full list, so ignored kinds affect neither the output nor the status: a
    // file with nothing but ignored problems ends with Done.
    problems.removeIf([&](const Problem &p) { return ignored.contains(p.code); });

    const QString where = input.shown();
    if (json) {
        QList<QJsonObject> objects;
        for (const Problem &p : problems)
            objects.append({{QStringLiteral("file"), where},
                            {QStringLiteral("line"), p.line > 0 ? QJsonValue(p.line) : QJsonValue()},
                            {QStringLiteral("setting"), orNull(p.setting)},
                            {QStringLiteral("problem"), p.code},
                            {QStringLiteral("message"), p.message}});
        return {jsonLines(objects), problems.isEmpty() ? Done : Found};
    }
    if (problems.isEmpty())
        return {QStringLiteral("%1: no problems found\n").arg(where), Done};
    QString out;
    for (const Problem &p : problems) {
        // Builds "file:12: Setting: message". The line and the name are left out where there is
        // none, as for a missing key or the file's encoding.
        out += where;
        if (p.line > 0)
            out += QStringLiteral(":%1").arg(p.line);
        out += QStringLiteral(": ");
        if (!p.what.isEmpty())
            out += p.what + QStringLiteral(": ");
        out += p.message + u'\n';
    }
    return {out, Found};
}

// --- diff -------------------------------------------------------------------

namespace {

// A setting's value in a diff's text: a choice with its number, text in
// quotes, "(missing)" for a missing key.
QString diffCell(const Setting &s, const std::optional<QString> &value)
{
    if (!value)
        return QStringLiteral("(missing)");
    // Quotes make empty text and outer spaces visible. A number goes without them unless it is
    // empty; boxes and choices are printed plain.
    return isTextKind(s) && (s.kind != SettingKind::Number || value->isEmpty()) ? quoted(*value) : *value;
}

QString defaultCell(const Setting &s)
{
    return s.defaultValue.isEmpty() ? QStringLiteral("-") : s.defaultValue;
}

} // namespace

Outcome diffFiles(const Input &inputA, const Input &inputB, bool json)
{
    const LoadedFile a = loadFile(inputA);
    const LoadedFile b = loadFile(inputB);
    QList<QJsonObject> objects;
    QList<QStringList> rows;
    for (const Setting &s : settings()) {
        const bool inA = a.stored.value(s.section, s.key).has_value();
        const bool inB = b.stored.value(s.section, s.key).has_value();
        const QString valueA = shownValue(s, a.state), valueB = shownValue(s, b.state);
        // Compares what the window shows, so two spellings of the same value are no difference,
        // but a key missing from only one file is, even when both show the same. The index is
        // compared too because two choices could share one text.
        if (inA == inB && valueA == valueB && shownIndex(s, a.state) == shownIndex(s, b.state))
            continue;
        if (json) {
            objects.append({{QStringLiteral("setting"), s.name},
                            {QStringLiteral("page"), s.page},
                            {QStringLiteral("label"), labelOf(s)},
                            {QStringLiteral("kind"), kindName(s.kind)},
                            {QStringLiteral("a"), inA ? QJsonValue(valueA) : QJsonValue()},
                            {QStringLiteral("b"), inB ? QJsonValue(valueB) : QJsonValue()},
                            {QStringLiteral("default"), orNull(s.defaultValue)}});
            continue;
        }
        rows.append({s.name + u':', diffCell(s, inA ? std::optional(displayed(s, a.state)) : std::nullopt), QStringLiteral("->"),
                     diffCell(s, inB ? std::optional(displayed(s, b.state)) : std::nullopt),
                     QStringLiteral("[default %1]").arg(defaultCell(s)), QStringLiteral("(%1: %2)").arg(s.page, labelOf(s))});
    }
    if (json)
        return {jsonLines(objects), objects.isEmpty() ? Done : Found};
    // Both value columns and the default are capped at 24, so one long path does not push every
    // row apart. The page and label come last and are not padded.
    return {aligned(rows, {0, 24, 0, 24, 24}), rows.isEmpty() ? Done : Found};
}

Outcome diffDefaults(const Input &input, bool json)
{
    const LoadedFile file = loadFile(input);
    QList<QJsonObject> objects;
    QList<QStringList> rows;
    for (const Setting &s : settings()) {
        if (s.defaultValue.isEmpty())
            continue; // nothing to compare with
        // The default as the window would show it once loaded.
        QString reason;
        const std::optional<TypedValue> typed = parseTyped(s, s.defaultValue, &reason);
        if (!typed)
            continue;
        // A fresh copy for each setting, so that only this one has its default. Both sides are
        // then read through shownValue in the same way, and the default's spelling in the table
        // does not matter.
        ControlState state = file.state;
        applyTyped(s, *typed, state);
        const bool present = file.stored.value(s.section, s.key).has_value();
        // A missing key is listed even when the window would show the default for it, because the
        // file does not hold it.
        if (present && shownValue(s, state) == shownValue(s, file.state) && shownIndex(s, state) == shownIndex(s, file.state))
            continue;
        if (json) {
            objects.append({{QStringLiteral("setting"), s.name},
                            {QStringLiteral("page"), s.page},
                            {QStringLiteral("label"), labelOf(s)},
                            {QStringLiteral("kind"), kindName(s.kind)},
                            {QStringLiteral("value"), present ? QJsonValue(shownValue(s, file.state)) : QJsonValue()},
                            {QStringLiteral("default"), shownValue(s, state)}});
            continue;
        }
        rows.append({s.name + u':', diffCell(s, present ? std::optional(displayed(s, file.state)) : std::nullopt),
                     QStringLiteral("(default %1)").arg(displayed(s, state)), QStringLiteral("(%1: %2)").arg(s.page, labelOf(s))});
    }
    if (json)
        return {jsonLines(objects), objects.isEmpty() ? Done : Found};
    return {aligned(rows, {0, 24, 24}), rows.isEmpty() ? Done : Found};
}

// Reads the kind of list that listSettings prints as pairs and returns its lines unparsed; the
// SETTING=VALUE form and the values are checked later by parseAssignments.
QStringList assignmentsFrom(const Input &input)
{
    FileContent content;
    QString reason;
    if (!readWholeFile(input.path(), &content, &reason))
        throw Failure{FileError, {QStringLiteral("cannot read %1: %2").arg(input.shown(), reason)}};
    if (!content.identity.exists)
        throw Failure{FileError, {QStringLiteral("cannot read %1: No such file or directory").arg(input.shown())}};
    // Tested before decoding, because fromUtf8 would quietly put replacement characters in place
    // of bad bytes and they would end up in a value.
    if (!isValidUtf8(content.bytes))
        throw Failure{Usage, {QStringLiteral("%1 is not UTF-8 text").arg(input.shown())}};
    QStringList out;
    for (QString line : QString::fromUtf8(content.bytes).split(u'\n')) {
        // In a file with CR LF line ends the CR would otherwise become the last character of the
        // value.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u';'))
            continue;
        // Adds the line itself and not the trimmed text, which serves only to find blank lines and
        // comments: spaces after the "=" may be part of the value.
        out << line;
    }
    return out;
}

} // namespace forge::cli
