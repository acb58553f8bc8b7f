#include "settings/SettingsFile.h"

#include "os/AppError.h"
#include "os/FileTransaction.h"
#include "format/IniDocument.h"
#include "format/IniFile.h"
#include "settings/Catalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

namespace forge {

// What the window last knew of one key, and the state its control had then.
struct SettingsFile::Slot
{
    enum class Known { Unknown, Absent, Present };

    bool isText = false;
    bool isPath = false;
    QString state;            // text kinds: the control's text; others: "1", "0" or the choice's number
    QByteArray bytes;         // what a save writes while the control is in `state`, when hasBytes
    bool hasBytes = false;    // `bytes` are the file's own (text kinds: in the baseline's encoding)
    Known known = Known::Unknown;
    QByteArray fileValue;     // Present: the key's value as reading gives it
    std::optional<QByteArray> told; // the value on disk last reported as a conflict
    int origin = -1;          // message lines: the loaded value the row holds (see ControlAccess::motdOrigins)
};

namespace {

using Slot = SettingsFile::Slot;

// The keys in the order they are loaded and saved: the sixteen message lines,
// then the catalogue.
struct Key
{
    QByteArray section;
    QByteArray key;
    const CatalogueRow *row; // null for a message line
    QString control;         // the row's control and partner, when a row
    QString partner;
};

const std::vector<Key> &keys()
{
    static const std::vector<Key> all = [] {
        std::vector<Key> k;
        for (int line = 1; line <= MotdLineCount; ++line)
            k.push_back({MotdSection, "Line" + QByteArray::number(line), nullptr, {}, {}});
        for (const CatalogueRow &row : catalogue()) {
            k.push_back({row.section, row.key, &row, QString::fromLatin1(row.control),
                         row.partner ? QString::fromLatin1(row.partner) : QString()});
        }
        return k;
    }();
    return all;
}

bool isTextKind(const Key &key)
{
    return !key.row || isField(key.row->kind);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\x1A';
}

// A whole decimal number after trimming: an optional sign, then digits.
// Numbers beyond the int range saturate, which the clamping makes harmless.
std::optional<int> parseIndex(QByteArrayView value)
{
    qsizetype begin = 0, end = value.size();
    while (begin < end && isBlank(value[begin]))
        ++begin;
    while (end > begin && isBlank(value[end - 1]))
        --end;
    bool negative = false;
    if (begin < end && (value[begin] == '+' || value[begin] == '-')) {
        negative = value[begin] == '-';
        ++begin;
    }
    if (begin == end)
        return std::nullopt;
    long long number = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const char c = value[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        number = std::min<long long>(number * 10 + (c - '0'), std::numeric_limits<int>::max() + 1LL);
    }
    return int(std::clamp<long long>(negative ? -number : number, std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max()));
}

// The state of a catalogue row's control.
QString rowState(const ControlAccess &controls, const Key &key)
{
    switch (key.row->kind) {
    case ValueKind::Text:
    case ValueKind::Number:
    case ValueKind::Path:
        return controls.text(key.control);
    case ValueKind::FlagOnIf1:
    case ValueKind::FlagOnUnless0:
    case ValueKind::PairYesIf1:
    case ValueKind::PairYesUnless0:
        return controls.isChecked(key.control) ? QStringLiteral("1") : QStringLiteral("0");
    case ValueKind::Index:
        return QString::number(controls.itemIndex(key.control));
    }
    return {};
}

// The state of every key's control.
std::vector<Slot> controlState(const ControlAccess &controls)
{
    std::vector<Slot> state;
    state.reserve(keys().size());
    const QStringList lines = controls.motdLines();
    const QList<int> origins = controls.motdOrigins();
    for (const Key &key : keys()) {
        Slot slot;
        slot.isText = isTextKind(key);
        slot.isPath = key.row && key.row->kind == ValueKind::Path;
        if (!key.row) {
            const qsizetype row = state.size();
            slot.state = row < lines.size() ? lines[row] : QString();
            slot.origin = origins.value(row, -1);
            state.push_back(std::move(slot));
            continue;
        }
        slot.state = rowState(controls, key);
        state.push_back(std::move(slot));
    }
    return state;
}

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString unableToRead(const QString &path, const QString &reason)
{
    return QStringLiteral("Unable to read %1.\n%2").arg(nativePath(path), reason);
}

QString unableToWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("Unable to write to %1.\n%2").arg(nativePath(path), reason);
}

const QString OutOfMemory = QStringLiteral("There is not enough memory for it.");
const QString InexactName = QStringLiteral("Its name holds bytes that are not valid in the system's encoding, "
                                           "so it would be written under another name.");

// The file's text: its encoding, and the document parsed from it.
using ParsedFile = IniFile;

std::optional<ParsedFile> parse(const QByteArray &bytes, QString *error, IniScanner *scanned = nullptr)
{
    return parseIniFile(bytes, error, scanned);
}

// Reads the file, scanning its text as it arrives.
bool readScanned(const QString &path, FileContent *content, QString *reason, IniScanner *scanner)
{
    return readWholeFile(path, content, reason, MaxConfigFileSize,
                         [scanner](const char *data, qsizetype filled, qsizetype expected) {
                             scanner->feed(data, filled, expected);
                         });
}

// Every key as the file gives it, in the order of keys(): the slots a load
// takes as its baseline (before the controls are set), and the values they
// were read from, which point into `document`.
std::vector<Slot> readSlots(const IniDocument &document, TextEncoding encoding,
                            std::vector<std::optional<QByteArrayView>> &values)
{
    // The sections of every key, looked up together: the file is read past
    // once however many sections it holds.
    static const QList<QByteArrayView> sections = [] {
        QList<QByteArrayView> names;
        for (const Key &key : keys()) {
            if (names.isEmpty() || names.back() != QByteArrayView(key.section))
                names.append(key.section);
        }
        return names;
    }();
    document.findSections(sections);
    std::vector<Slot> found(keys().size());
    values.assign(keys().size(), std::nullopt);
    for (size_t i = 0; i < keys().size(); ++i) {
        const Key &key = keys()[i];
        // Message lines are read by key; catalogue rows as a section listing
        // gives them, so that a key beyond its limit loads as absent.
        const std::optional<QByteArrayView> value = key.row ? document.findListed(key.section, key.key)
                                                            : document.find(key.section, key.key);
        values[i] = value;
        Slot &slot = found[i];
        slot.known = value ? Slot::Known::Present : Slot::Known::Absent;
        if (value)
            slot.fileValue = value->toByteArray();
        slot.isText = isTextKind(key);
        slot.isPath = key.row && key.row->kind == ValueKind::Path;
        if (!slot.isText) {
            // A choice the window cannot show (not a whole number) keeps its
            // bytes while no choice is made.
            if (value && key.row->kind == ValueKind::Index && !parseIndex(*value)) {
                slot.bytes = slot.fileValue;
                slot.hasBytes = true;
            }
            continue;
        }
        // The text shows at most MaxValueLength bytes, cut between
        // characters; a save writes the whole value back unless it is edited.
        slot.bytes = (key.row && key.row->kind == ValueKind::Path) ? normalizePath(slot.fileValue) : slot.fileValue;
        slot.hasBytes = true;
        slot.state = decodeText(
            QByteArrayView(slot.bytes).first(characterBoundary(slot.bytes, MaxValueLength, encoding)), encoding);
    }
    return found;
}

// Sets the control (or the pair) of catalogue key `i` from the file's value,
// raising the control's events as an edit does.
void applyValue(ControlAccess &controls, size_t i, std::optional<QByteArrayView> found, const Slot &slot)
{
    const CatalogueRow &row = *keys()[i].row;
    const QByteArrayView value = found.value_or(QByteArrayView(""));
    const QString &control = keys()[i].control;
    const QString &partner = keys()[i].partner;
    switch (row.kind) {
    case ValueKind::Text:
    case ValueKind::Number:
    case ValueKind::Path:
        controls.setText(control, slot.state);
        break;
    case ValueKind::FlagOnIf1:
        controls.setChecked(control, value == "1");
        break;
    case ValueKind::FlagOnUnless0:
        controls.setChecked(control, value != "0");
        break;
    case ValueKind::PairYesIf1:
        if (value == "1")
            controls.setChecked(control, true);
        else
            controls.setChecked(partner, true);
        break;
    case ValueKind::PairYesUnless0:
        if (value == "0")
            controls.setChecked(partner, true);
        else
            controls.setChecked(control, true);
        break;
    case ValueKind::Index:
        // What is not a whole number shows no choice: nothing of an earlier
        // file stays.
        controls.setItemIndex(control, parseIndex(value).value_or(-1));
        break;
    }
}

// A slot read from the file, once its control is set. Setting it may have
// moved the control (pairs, a relative folder shown as a full path, a
// clamped choice); the file's bytes, where kept, still stand for what the
// control shows now, since it showed them.
void settle(Slot &slot, const QString &state)
{
    slot.state = state;
}

// Every slot read from the file, once the controls are set (see settle).
void settleAll(std::vector<Slot> &read, const ControlAccess &controls)
{
    const QStringList lines = controls.motdLines();
    for (size_t i = 0; i < keys().size(); ++i) {
        const Key &key = keys()[i];
        settle(read[i], key.row ? rowState(controls, key) : lines.value(qsizetype(i)));
    }
}

// Two states of a control that show the same value: equal, or for a folder
// a relative path and the full path the window shows for it (the directory
// list shows every folder by its full path, taken from the program's folder).
bool sameShown(const Slot &a, const Slot &b)
{
    if (a.state == b.state)
        return true;
    if (!a.isPath || a.state.isEmpty() || b.state.isEmpty())
        return false;
    const auto full = [](const QString &path) {
        return QDir::cleanPath(QDir::current().absoluteFilePath(QDir::fromNativeSeparators(path)));
    };
    return (QDir::isRelativePath(a.state) != QDir::isRelativePath(b.state)) && full(a.state) == full(b.state);
}

bool differs(const Slot &state, const Slot &baseline)
{
    return !sameShown(state, baseline);
}

// A text field still in the state the window was built with, blanks only:
// it holds no value.
bool isFiller(const Slot &state, size_t i, const std::vector<Slot> *initial)
{
    return state.isText && initial && i < initial->size() && (*initial)[i].state == state.state
           && state.state.trimmed().isEmpty();
}

// Numbers for loaded message lines, never given twice in a run of the
// program: a row's number cannot be taken for another file's line.
int newLineNumber()
{
    static std::atomic<int> next{0};
    return next.fetch_add(1, std::memory_order_relaxed) & std::numeric_limits<int>::max();
}

} // namespace

const SettingsFile::LoadedLine *SettingsFile::findLine(int number) const
{
    if (number < 0)
        return nullptr;
    const auto found = std::find_if(m_lines->begin(), m_lines->end(), [&](const LoadedLine &line) { return line.number == number; });
    return found == m_lines->end() ? nullptr : &*found;
}

const SettingsFile::LoadedLine *SettingsFile::loadedLine(size_t i, const Slot &state) const
{
    if (i >= size_t(MotdLineCount))
        return nullptr;
    const LoadedLine *line = findLine(state.origin);
    // The row shows the line's text, as the controls promise; what does not
    // is no longer that line.
    return line && line->state == state.state ? line : nullptr;
}

// Whether the control of key `i` in `state` differs from `baseline`. A
// message row holding a loaded line differs by that line's bytes, so a line
// moved onto a row of the same text but other bytes is a change; a line read
// in another encoding than the baseline's counts by its text, as a save
// then writes it.
bool SettingsFile::changedFrom(size_t i, const Slot &state, const Slot &baseline) const
{
    if (const LoadedLine *line = loadedLine(i, state); line && line->encoding == m_encoding && baseline.hasBytes)
        return line->bytes != baseline.bytes;
    return differs(state, baseline);
}

void SettingsFile::showLines(ControlAccess &controls, const std::vector<Slot *> &rows, TextEncoding encoding)
{
    // Rows not taken show what they show.
    const bool all = rows.size() >= size_t(MotdLineCount) && std::all_of(rows.begin(), rows.end(), [](Slot *s) { return s; });
    QStringList lines = all ? QStringList() : controls.motdLines();
    QList<int> origins = all ? QList<int>() : controls.motdOrigins();
    lines.resize(MotdLineCount);
    origins.resize(MotdLineCount, -1);
    bool any = false;
    for (size_t row = 0; row < rows.size() && row < size_t(MotdLineCount); ++row) {
        Slot *slot = rows[row];
        if (!slot)
            continue;
        slot->origin = newLineNumber();
        m_lines->push_back(LoadedLine{slot->origin, slot->state, slot->bytes, encoding});
        lines[qsizetype(row)] = slot->state;
        origins[qsizetype(row)] = slot->origin;
        any = true;
    }
    if (any)
        controls.setMotdRows(lines, origins);
}

void SettingsFile::keepLines(const QList<int> &shown)
{
    // What the rows showed before a load stays, for an undo of the load.
    std::erase_if(*m_lines, [&](const LoadedLine &line) {
        const auto holds = [&](const std::vector<Slot> &from) {
            const auto end = from.begin() + std::min<qsizetype>(qsizetype(from.size()), MotdLineCount);
            return std::any_of(from.begin(), end, [&](const Slot &slot) { return slot.origin == line.number; });
        };
        return !shown.contains(line.number) && !holds(m_baseline) && !holds(m_carried);
    });
}

bool SettingsFile::holdsValue(const Slot &state, size_t i) const
{
    if (keys()[i].row && keys()[i].row->kind == ValueKind::Index)
        return state.state != QLatin1String("-1");
    return !isFiller(state, i, m_initial.get());
}

QString settingTitle(QByteArrayView section, QByteArrayView key)
{
    return QString::fromLatin1(section) + QLatin1Char('.') + QString::fromLatin1(key);
}

SettingsFile::SettingsFile(const QString &path) : m_path(path) {}

SettingsFile::~SettingsFile() = default;

void SettingsFile::setInitialState(const ControlAccess &controls)
{
    m_initial = std::make_shared<const std::vector<Slot>>(controlState(controls));
}

void SettingsFile::takeOverFrom(const SettingsFile &other)
{
    m_initial = other.m_initial;
    m_lines = other.m_lines;
    if (!other.m_baseline.empty()) {
        m_carried = other.m_baseline;
        m_carriedEncoding = other.m_encoding;
        m_writeAll = true;
    } else {
        m_carried = other.m_carried;
        m_carriedEncoding = other.m_carriedEncoding;
        m_writeAll = other.m_writeAll;
    }
}

void SettingsFile::noteFile()
{
    m_key = fileKeyOf(m_path);
    m_known = true;
}

void SettingsFile::noteFile(const FileIdentity &read)
{
    m_key = fileKeyOf(m_path, read.device, read.inode);
    m_known = true;
}

SettingsFile::LoadResult SettingsFile::load(ControlAccess &controls)
{
    if (!nameIsExact(m_path))
        throw AppError(unableToRead(m_path, InexactName));
    // Everything is read and decoded before the first control is touched: a
    // file that cannot be loaded leaves the window as it was.
    std::vector<Slot> baseline;
    std::vector<std::optional<QByteArrayView>> values;
    TextEncoding encoding;
    std::optional<ParsedFile> file;
    FileIdentity read;
    try {
        FileContent content;
        QString reason;
        IniScanner scanner;
        if (!readScanned(m_path, &content, &reason, &scanner))
            throw AppError(unableToRead(m_path, reason));
        read = content.identity;
        if (!content.identity.exists) {
            // Nothing to load: the window keeps what it shows, and the save
            // that creates the file writes all of it.
            m_writeAll = true;
            return LoadResult::Missing;
        }
        file = parse(content.bytes, &reason, &scanner);
        if (!file)
            throw AppError(unableToRead(m_path, reason));
        encoding = valueEncoding(file->encoding);
        baseline = readSlots(file->document, encoding, values);
    } catch (const std::bad_alloc &) {
        throw AppError(unableToRead(m_path, OutOfMemory));
    }

    const QList<int> shownBefore = controls.motdOrigins();
    std::vector<Slot *> lines;
    for (size_t i = 0; i < size_t(MotdLineCount); ++i)
        lines.push_back(&baseline[i]);
    showLines(controls, lines, encoding);
    for (size_t i = MotdLineCount; i < keys().size(); ++i)
        applyValue(controls, i, values[i], baseline[i]);

    settleAll(baseline, controls);
    m_baseline = std::move(baseline);
    m_encoding = encoding;
    m_carried.clear();
    m_writeAll = false;
    keepLines(shownBefore);
    noteFile(read);
    restartDiskRecord();
    return LoadResult::Loaded;
}

SettingsFile::RefreshResult SettingsFile::refresh(ControlAccess &controls)
{
    RefreshResult result;
    if (m_baseline.empty())
        return result;
    std::vector<Slot> read;
    std::vector<std::optional<QByteArrayView>> values;
    TextEncoding encoding;
    std::optional<ParsedFile> file;
    try {
        // A file that is gone or cannot be read now is no news: the window
        // keeps what it shows, and a later change is taken then.
        FileContent content;
        IniScanner scanner;
        if (!readScanned(m_path, &content, nullptr, &scanner) || !content.identity.exists)
            return result;
        file = parse(content.bytes, nullptr, &scanner);
        if (!file)
            return result;
        encoding = valueEncoding(file->encoding);
        read = readSlots(file->document, encoding, values);
    } catch (const std::bad_alloc &) {
        return result;
    }
    recordDisk(read);

    // The keys to take: the control is as the baseline has it, and the file
    // no longer holds the baseline's value (or holds it in another encoding).
    // The others that changed on disk are conflicts, told once per value.
    const std::vector<Slot> now = controlState(controls);
    std::vector<bool> take(keys().size(), false);
    std::vector<Slot> next = m_baseline;
    int taken = 0;
    for (size_t i = 0; i < keys().size(); ++i) {
        const Slot &was = m_baseline[i];
        const bool moved = read[i].known != was.known || read[i].fileValue != was.fileValue;
        if (changedFrom(i, now[i], was)) {
            if (moved && was.known != Slot::Known::Unknown && next[i].told != read[i].fileValue) {
                next[i].told = read[i].fileValue;
                result.conflicts.append({keys()[i].section, keys()[i].key, read[i].fileValue, now[i].state});
            }
            continue;
        }
        take[i] = encoding != m_encoding || moved;
        taken += take[i];
    }

    if (encoding != m_encoding) {
        // Bytes kept for a control the operator changed are in the old
        // encoding: they no longer stand for anything in the file.
        for (size_t i = 0; i < keys().size(); ++i) {
            if (!take[i] && next[i].isText) {
                next[i].hasBytes = false;
                next[i].bytes.clear();
            }
        }
    }
    keepAtLoad();
    if (taken == 0) {
        m_baseline = std::move(next);
        m_encoding = encoding;
        return result;
    }

    std::vector<Slot *> lines;
    for (size_t i = 0; i < size_t(MotdLineCount); ++i)
        lines.push_back(take[i] ? &read[i] : nullptr);
    showLines(controls, lines, encoding);
    for (size_t i = MotdLineCount; i < keys().size(); ++i) {
        if (take[i])
            applyValue(controls, i, values[i], read[i]);
    }

    const std::vector<Slot> state = controlState(controls);
    for (size_t i = 0; i < keys().size(); ++i) {
        if (!take[i])
            continue;
        result.changed += differs(state[i], now[i]);
        next[i] = std::move(read[i]);
        settle(next[i], state[i].state);
    }
    m_baseline = std::move(next);
    m_encoding = encoding;
    noteFile();
    return result;
}

QByteArray SettingsFile::valueBytes(size_t slot, const Slot &state, TextEncoding encoding) const
{
    // A message row holding a loaded line goes with that line's bytes, on
    // whichever row it is now.
    if (const LoadedLine *line = loadedLine(slot, state); line && line->encoding == encoding)
        return line->bytes;
    // A state the control had when it showed the file's bytes goes back with
    // those bytes.
    const auto own = [&](const std::vector<Slot> &from, TextEncoding fromEncoding) -> std::optional<QByteArray> {
        if (from.empty() || (state.isText && fromEncoding != encoding))
            return std::nullopt;
        const Slot &s = from[slot];
        if (s.hasBytes && sameShown(s, state))
            return s.bytes;
        return std::nullopt;
    };
    if (std::optional<QByteArray> bytes = own(m_baseline, m_encoding))
        return *bytes;
    if (std::optional<QByteArray> bytes = own(m_carried, m_carriedEncoding))
        return *bytes;
    if (!state.isText)
        return state.state.toLatin1();
    if (isFiller(state, slot, m_initial.get()))
        return {};
    std::optional<QByteArray> bytes = encodeText(state.state, encoding);
    if (!bytes) {
        const Key &key = keys()[slot];
        throw AppError(unableToWrite(m_path, QStringLiteral("The value of %1 cannot be written in the file's encoding (%2).")
                                                 .arg(settingTitle(key.section, key.key), encodingName(encoding))));
    }
    return *bytes;
}

SettingsFile::SaveResult SettingsFile::save(const ControlAccess &controls)
{
    return save(controls, UpdateOptions());
}

SettingsFile::SaveResult SettingsFile::save(const ControlAccess &controls, const UpdateOptions &options)
{
    if (!nameIsExact(m_path))
        throw AppError(unableToWrite(m_path, InexactName));
    const std::vector<Slot> &base = !m_baseline.empty() ? m_baseline : m_initial ? *m_initial : m_baseline;
    const std::vector<Slot> now = controlState(controls);
    std::vector<Slot> next;
    TextEncoding nextEncoding = m_encoding;
    SaveResult result;

    // A link put where the loaded file was is not followed: whoever put it
    // there chose the file the save would write.
    const auto checkedKey = [this] {
        FileKey key = fileKeyOf(m_path);
        if (m_known && key.isLink && !m_key.isLink) {
            throw AppError(unableToWrite(m_path, QStringLiteral("%1 was replaced by a link to %2; nothing was saved.")
                                                     .arg(QFileInfo(m_path).fileName(), nativePath(key.linkTarget))));
        }
        return key;
    };
    checkedKey();

    // Runs on the file as it is on disk; again when it changed during the save.
    const FileUpdate update = [&](const FileContent &current) -> std::optional<QByteArray> {
        result = SaveResult();
        // The file the window loaded, or another one put in its place since?
        const FileKey key = checkedKey();
        const bool replaced = m_known && current.identity.exists && m_key.exists && !sameFile(key, m_key);
        QString reason;
        std::optional<ParsedFile> file = parse(current.bytes, &reason);
        if (!file)
            throw AppError(unableToWrite(m_path, reason));
        const TextEncoding encoding = valueEncoding(file->encoding);
        IniDocument &document = file->document;

        next = base.empty() ? std::vector<Slot>(keys().size()) : base;
        for (size_t i = 0; i < keys().size(); ++i) {
            const Key &key = keys()[i];
            const Slot *was = base.empty() ? nullptr : &base[i];
            const Slot &is = now[i];
            const bool changed = !was || changedFrom(i, is, *was);
            const std::optional<QByteArrayView> inFile = document.find(key.section, key.key);
            const bool fileAsKnown = was && was->known == Slot::Known::Present && inFile
                                     && *inFile == QByteArrayView(was->fileValue);
            bool write;
            if (replaced) // the operator's own changes only
                write = changed;
            else if (m_writeAll) // every value the window holds
                write = !inFile || holdsValue(is, i);
            else // Unchanged controls leave a value someone else wrote alone.
                write = !inFile || changed || fileAsKnown;
            if (!write) {
                // The baseline stays; its bytes only while the encoding does.
                if (encoding != m_encoding)
                    next[i].hasBytes = false;
                continue;
            }
            const QByteArray value = valueBytes(i, is, encoding);
            Slot &slot = next[i];
            slot = is;
            slot.bytes = value;
            slot.hasBytes = true;
            slot.known = Slot::Known::Present;
            slot.fileValue = value;
            if (inFile && *inFile == QByteArrayView(value))
                continue; // the file reads so already: its bytes stay
            QString why;
            if (!IniDocument::writtenValue(value, &why)) {
                throw AppError(unableToWrite(
                    m_path, QStringLiteral("%1 cannot be written as it stands. %2").arg(settingTitle(key.section, key.key), why)));
            }
            QString problem;
            if (!document.setValue(key.section, key.key, value, &problem))
                throw AppError(unableToWrite(m_path, problem));
            ++result.settings;
            if (&base == &m_baseline && inFile && was && was->known == Slot::Known::Present && !fileAsKnown)
                result.replaced.append({key.section, key.key, inFile->toByteArray(), value});
        }
        nextEncoding = encoding;
        if (!document.isModified())
            return std::nullopt;
        std::optional<QByteArray> bytes = encodeFile(document.toBytes(platformNewLine()), file->encoding, &reason);
        if (!bytes)
            throw AppError(unableToWrite(m_path, reason));
        return bytes;
    };

    QString reason;
    UpdateResult outcome;
    try {
        outcome = updateFile(m_path, update, &reason, options);
    } catch (const std::bad_alloc &) {
        throw AppError(unableToWrite(m_path, OutOfMemory));
    }
    if (outcome == UpdateResult::Failed)
        throw AppError(unableToWrite(m_path, reason));
    result.written = outcome == UpdateResult::Written;
    m_baseline = std::move(next);
    m_encoding = nextEncoding;
    m_carried.clear();
    m_writeAll = false;
    noteFile();
    restartDiskRecord();
    return result;
}

namespace {

// One rule for the bytes read from the file and for text.
template <typename Text, typename Char>
Text normalized(Text value, Char slash, Char backslash)
{
#ifdef Q_OS_WIN
    const Char from = slash, to = backslash;
#else
    const Char from = backslash, to = slash;
#endif
    value.replace(from, to);
    if (!value.endsWith(to))
        return value;
    const qsizetype size = value.size();
    // A root keeps its separator: "/" alone, and a drive's "C:/".
    if (size == 1)
        return value;
    const auto isLetter = [](Char c) { return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z')); };
    if (size == 3 && value[1] == Char(':') && isLetter(value[0]))
        return value;
    value.chop(1);
    return value;
}

} // namespace

QByteArray normalizePath(const QByteArray &value)
{
    return normalized(value, '/', '\\');
}

QString normalizePath(const QString &value)
{
    return normalized(value, QChar(u'/'), QChar(u'\\'));
}

namespace {

SettingsFile &fileFor(std::unique_ptr<SettingsFile> &file, const QString &location)
{
    if (file && file->path() == location)
        return *file;
    if (file && file->hasBaseline() && sameLocation(file->path(), location)) {
        // Another spelling of the same file: its baseline stays.
        file->setPath(location);
        return *file;
    }
    auto replacement = std::make_unique<SettingsFile>(location);
    if (file)
        replacement->takeOverFrom(*file);
    file = std::move(replacement);
    return *file;
}

// Nothing but AppError leaves the settings layer: running out of memory
// anywhere in it is reported like any other failure.
template <typename Operation>
void reported(const QString &location, bool saving, Operation operation)
{
    try {
        operation();
    } catch (const std::bad_alloc &) {
        throw AppError(saving ? unableToWrite(location, OutOfMemory) : unableToRead(location, OutOfMemory));
    }
}

} // namespace

SettingsFile::LoadResult loadSettings(std::unique_ptr<SettingsFile> &file, const QString &location,
                                      ControlAccess &controls)
{
    SettingsFile::LoadResult result = SettingsFile::LoadResult::Loaded;
    if (location.isEmpty())
        return result;
    reported(location, false, [&] { result = fileFor(file, location).load(controls); });
    return result;
}

SettingsFile::SaveResult saveSettings(std::unique_ptr<SettingsFile> &file, const QString &location,
                                      const ControlAccess &controls)
{
    return saveSettings(file, location, controls, UpdateOptions());
}

SettingsFile::SaveResult saveSettings(std::unique_ptr<SettingsFile> &file, const QString &location,
                                      const ControlAccess &controls, const UpdateOptions &options)
{
    SettingsFile::SaveResult result;
    if (location.isEmpty())
        return result;
    reported(location, true, [&] { result = fileFor(file, location).save(controls, options); });
    return result;
}

void rememberInitialState(std::unique_ptr<SettingsFile> &file, const ControlAccess &controls)
{
    if (!file)
        file = std::make_unique<SettingsFile>(QString());
    file->setInitialState(controls);
}

// --- What the file holds against the controls, key by key -------------------

namespace {

// The state a control shows for a value as reading gives it (`value` null:
// the key is absent), as a load sets it.
QString shownState(size_t i, const Slot &read)
{
    const CatalogueRow *row = keys()[i].row;
    if (!row || isField(row->kind))
        return read.state;
    const QByteArrayView value = read.known == Slot::Known::Present ? QByteArrayView(read.fileValue) : QByteArrayView("");
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    switch (row->kind) {
    case ValueKind::FlagOnIf1:
    case ValueKind::PairYesIf1:
        return flag(value == "1");
    case ValueKind::FlagOnUnless0:
    case ValueKind::PairYesUnless0:
        return flag(value != "0");
    case ValueKind::Index:
        return QString::number(std::clamp(parseIndex(value).value_or(-1), -1, int(row->choices.size()) - 1));
    default:
        return read.state;
    }
}

SettingsFile::KnownValue knownValue(const Slot &slot)
{
    return {slot.known == Slot::Known::Present, slot.fileValue, slot.state};
}

} // namespace

void SettingsFile::restartDiskRecord()
{
    // Until the baseline moves on, it is what the load or save left.
    m_atLoad.clear();
    m_atLoadIsBaseline = true;
    m_onDisk.clear();
}

void SettingsFile::keepAtLoad()
{
    if (!m_atLoadIsBaseline)
        return;
    m_atLoad = m_baseline;
    m_atLoadIsBaseline = false;
}

const std::vector<Slot> &SettingsFile::atLoad() const
{
    return m_atLoadIsBaseline ? m_baseline : m_atLoad;
}

void SettingsFile::recordDisk(const std::vector<Slot> &read)
{
    const std::vector<Slot> &atLoad = this->atLoad();
    if (atLoad.size() != read.size())
        return;
    m_onDisk.assign(read.size(), Slot());
    for (size_t i = 0; i < read.size(); ++i) {
        const Slot &was = atLoad[i];
        if (read[i].known == was.known && read[i].fileValue == was.fileValue)
            continue;
        m_onDisk[i] = read[i];
        m_onDisk[i].state = shownState(i, read[i]);
    }
}

std::optional<SettingsFile::KnownValue> SettingsFile::baselineValue(size_t i) const
{
    if (i < m_baseline.size())
        return knownValue(m_baseline[i]);
    if (m_initial && i < m_initial->size())
        return KnownValue{false, {}, (*m_initial)[i].state};
    return std::nullopt;
}

std::optional<SettingsFile::DiskChange> SettingsFile::changedOnDisk(size_t i) const
{
    if (i >= m_onDisk.size() || i >= atLoad().size() || m_onDisk[i].known == Slot::Known::Unknown)
        return std::nullopt;
    return DiskChange{knownValue(atLoad()[i]), knownValue(m_onDisk[i])};
}

bool SettingsFile::showsBaseline(size_t i, const QString &state, int origin) const
{
    const std::vector<Slot> *base = !m_baseline.empty() ? &m_baseline : m_initial.get();
    if (!base || i >= base->size())
        return false;
    Slot shown;
    shown.isText = isTextKind(keys()[i]);
    shown.isPath = keys()[i].row && keys()[i].row->kind == ValueKind::Path;
    shown.state = state;
    shown.origin = origin;
    return !changedFrom(i, shown, (*base)[i]);
}

void SettingsFile::revertLine(size_t row, ControlAccess &controls) const
{
    const std::vector<Slot> *base = !m_baseline.empty() ? &m_baseline : m_initial.get();
    if (!base || row >= size_t(MotdLineCount) || row >= base->size())
        return;
    const Slot &was = (*base)[row];
    QStringList lines = controls.motdLines();
    QList<int> origins = controls.motdOrigins();
    lines.resize(MotdLineCount);
    origins.resize(MotdLineCount, -1);
    const LoadedLine *line = findLine(was.origin);
    const bool same = line && was.hasBytes && line->encoding == m_encoding && line->bytes == was.bytes
                      && line->state == was.state;
    lines[qsizetype(row)] = was.state;
    origins[qsizetype(row)] = same ? was.origin : -1;
    controls.setMotdRows(lines, origins);
}

void SettingsFile::takeFromDisk(size_t i, ControlAccess &controls)
{
    if (i >= m_onDisk.size() || i >= m_baseline.size() || m_onDisk[i].known == Slot::Known::Unknown)
        return;
    Slot slot = m_onDisk[i];
    if (i < size_t(MotdLineCount)) {
        std::vector<Slot *> lines(MotdLineCount, nullptr);
        lines[i] = &slot;
        showLines(controls, lines, m_encoding);
    } else {
        if (slot.known == Slot::Known::Present)
            applyValue(controls, i, QByteArrayView(slot.fileValue), slot);
        else
            applyValue(controls, i, std::nullopt, slot);
    }
    settle(slot, keys()[i].row ? rowState(controls, keys()[i]) : controls.motdLines().value(qsizetype(i)));
    slot.told.reset();
    keepAtLoad();
    m_baseline[i] = std::move(slot);
}

} // namespace forge
