#include "settings/SettingsFile.h"

#include "os/AppError.h"
#include "os/FileTransaction.h"
#include "format/IniDocument.h"
#include "settings/Catalogue.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <new>

namespace forge {

// What the window last knew of one key, and the state its control had then.
struct SettingsFile::Slot
{
    enum class Known { Unknown, Absent, Present };

    bool isText = false;
    QString text;             // text kinds: the control's text
    QByteArray bytes;         // what a save writes for that state (text kinds: when hasBytes)
    bool hasBytes = false;    // text kinds: `bytes` are the file's own, in the baseline's encoding
    Known known = Known::Unknown;
    QByteArray fileValue;     // Present: the key's value as reading gives it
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

// The state of every key's control: its text for text kinds, else the value
// a save writes for it.
std::vector<Slot> controlState(const ControlAccess &controls)
{
    std::vector<Slot> state;
    state.reserve(keys().size());
    const QStringList lines = controls.motdLines();
    for (const Key &key : keys()) {
        Slot slot;
        slot.isText = isTextKind(key);
        if (!key.row) {
            const qsizetype row = state.size();
            slot.text = row < lines.size() ? lines[row] : QString();
            state.push_back(std::move(slot));
            continue;
        }
        const QString &control = key.control;
        switch (key.row->kind) {
        case ValueKind::Text:
        case ValueKind::Number:
        case ValueKind::Path:
            slot.text = controls.text(control);
            break;
        case ValueKind::FlagOnIf1:
        case ValueKind::FlagOnUnless0:
        case ValueKind::PairYesIf1:
        case ValueKind::PairYesUnless0:
            slot.bytes = controls.isChecked(control) ? "1" : "0";
            break;
        case ValueKind::Index:
            slot.bytes = QByteArray::number(controls.itemIndex(control));
            break;
        }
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

// The file's text: its encoding, and the document parsed from it.
struct ParsedFile
{
    FileEncoding encoding;
    IniDocument document;
};

std::optional<ParsedFile> parse(const QByteArray &bytes, QString *error)
{
    ParsedFile parsed;
    std::optional<QByteArray> documentBytes = decodeFile(bytes, &parsed.encoding, error);
    if (!documentBytes)
        return std::nullopt;
    parsed.document = IniDocument(std::move(*documentBytes));
    return parsed;
}

} // namespace

SettingsFile::SettingsFile(const QString &path) : m_path(path) {}

SettingsFile::~SettingsFile() = default;

void SettingsFile::setInitialState(const ControlAccess &controls)
{
    m_initial = std::make_shared<const std::vector<Slot>>(controlState(controls));
}

namespace {

// Every key as the file gives it, in the order of keys(): the slots a load
// takes as its baseline (before the controls are set), and the values they
// were read from, which point into `document`.
std::vector<Slot> readSlots(const IniDocument &document, TextEncoding encoding,
                            std::vector<std::optional<QByteArrayView>> &values)
{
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
        if (!slot.isText)
            continue;
        // The text shows at most MaxValueLength bytes, cut between
        // characters; a save writes the whole value back unless it is edited.
        slot.bytes = (key.row && key.row->kind == ValueKind::Path) ? normalizePath(slot.fileValue) : slot.fileValue;
        slot.hasBytes = true;
        slot.text = decodeText(QByteArrayView(slot.bytes).first(characterBoundary(slot.bytes, MaxValueLength, encoding)),
                               encoding);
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
        controls.setText(control, slot.text);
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
        if (const std::optional<int> index = parseIndex(value))
            controls.setItemIndex(control, *index);
        break;
    }
}

// A slot read from the file, once its control is set: setting it may have
// moved the control (pairs, directory pickers). A text that differs from the
// one read no longer stands for the file's bytes.
void settle(Slot &slot, const Slot &state)
{
    if (slot.isText) {
        if (state.text != slot.text) {
            slot.text = state.text;
            slot.hasBytes = false;
            slot.bytes.clear();
        }
    } else {
        slot.bytes = state.bytes;
    }
}

bool differs(const Slot &state, const Slot &baseline)
{
    return state.isText ? state.text != baseline.text : state.bytes != baseline.bytes;
}

} // namespace

void SettingsFile::load(ControlAccess &controls)
{
    // Everything is read and decoded before the first control is touched: a
    // file that cannot be loaded leaves the window as it was.
    std::vector<Slot> baseline;
    std::vector<std::optional<QByteArrayView>> values;
    TextEncoding encoding;
    std::optional<ParsedFile> file;
    try {
        FileContent content;
        QString reason;
        if (!readWholeFile(m_path, &content, &reason))
            throw AppError(unableToRead(m_path, reason));
        file = parse(content.bytes, &reason);
        if (!file)
            throw AppError(unableToRead(m_path, reason));
        encoding = valueEncoding(file->encoding);
        baseline = readSlots(file->document, encoding, values);
    } catch (const std::bad_alloc &) {
        throw AppError(unableToRead(m_path, OutOfMemory));
    }

    QStringList lines;
    for (size_t i = 0; i < size_t(MotdLineCount); ++i)
        lines << baseline[i].text;
    controls.setMotdLines(lines);
    for (size_t i = MotdLineCount; i < keys().size(); ++i)
        applyValue(controls, i, values[i], baseline[i]);

    const std::vector<Slot> state = controlState(controls);
    for (size_t i = 0; i < keys().size(); ++i)
        settle(baseline[i], state[i]);
    m_baseline = std::move(baseline);
    m_encoding = encoding;
}

int SettingsFile::refresh(ControlAccess &controls)
{
    if (m_baseline.empty())
        return 0;
    std::vector<Slot> read;
    std::vector<std::optional<QByteArrayView>> values;
    TextEncoding encoding;
    std::optional<ParsedFile> file;
    try {
        // A file that is gone or cannot be read now is no news: the window
        // keeps what it shows, and a later change is taken then.
        FileContent content;
        if (!readWholeFile(m_path, &content) || !content.identity.exists)
            return 0;
        file = parse(content.bytes, nullptr);
        if (!file)
            return 0;
        encoding = valueEncoding(file->encoding);
        read = readSlots(file->document, encoding, values);
    } catch (const std::bad_alloc &) {
        return 0;
    }

    // The keys to take: the control is as the baseline has it, and the file
    // no longer holds the baseline's value (or holds it in another encoding).
    const std::vector<Slot> now = controlState(controls);
    std::vector<bool> take(keys().size(), false);
    int taken = 0;
    for (size_t i = 0; i < keys().size(); ++i) {
        const Slot &was = m_baseline[i];
        if (differs(now[i], was))
            continue;
        take[i] = encoding != m_encoding || read[i].known != was.known || read[i].fileValue != was.fileValue;
        taken += take[i];
    }

    std::vector<Slot> next = m_baseline;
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
    if (taken == 0) {
        m_baseline = std::move(next);
        m_encoding = encoding;
        return 0;
    }

    QStringList lines;
    bool linesTaken = false;
    for (size_t i = 0; i < size_t(MotdLineCount); ++i) {
        lines << (take[i] ? read[i].text : now[i].text);
        linesTaken = linesTaken || take[i];
    }
    if (linesTaken)
        controls.setMotdLines(lines);
    for (size_t i = MotdLineCount; i < keys().size(); ++i) {
        if (take[i])
            applyValue(controls, i, values[i], read[i]);
    }

    const std::vector<Slot> state = controlState(controls);
    int moved = 0;
    for (size_t i = 0; i < keys().size(); ++i) {
        if (!take[i])
            continue;
        moved += differs(state[i], now[i]);
        next[i] = std::move(read[i]);
        settle(next[i], state[i]);
    }
    m_baseline = std::move(next);
    m_encoding = encoding;
    return moved;
}

QByteArray SettingsFile::textBytes(size_t slot, const QString &text, TextEncoding encoding) const
{
    // A text the operator left as the baseline has it goes back with the
    // bytes it came from; a message line keeps them on any row.
    if (!m_baseline.empty() && encoding == m_encoding) {
        const Slot &own = m_baseline[slot];
        if (own.hasBytes && own.text == text)
            return own.bytes;
        if (slot < size_t(MotdLineCount)) {
            for (size_t row = 0; row < size_t(MotdLineCount); ++row) {
                const Slot &other = m_baseline[row];
                if (other.hasBytes && other.text == text)
                    return other.bytes;
            }
        }
    }
    std::optional<QByteArray> bytes = encodeText(text, encoding);
    if (!bytes) {
        const Key &key = keys()[slot];
        throw AppError(unableToWrite(
            m_path, QStringLiteral("The value of %1.%2 cannot be written in the file's encoding (%3).")
                        .arg(QString::fromLatin1(key.section), QString::fromLatin1(key.key), encodingName(encoding))));
    }
    return *bytes;
}

void SettingsFile::save(const ControlAccess &controls)
{
    const std::vector<Slot> &base = !m_baseline.empty() ? m_baseline : m_initial ? *m_initial : m_baseline;
    const std::vector<Slot> now = controlState(controls);
    std::vector<Slot> next;
    TextEncoding nextEncoding = m_encoding;

    // Runs on the file as it is on disk; again when it changed during the save.
    const FileUpdate update = [&](const FileContent &current) -> std::optional<QByteArray> {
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
            const bool changed = !was || differs(is, *was);
            const QByteArray value = is.isText ? textBytes(i, is.text, encoding) : is.bytes;
            const std::optional<QByteArrayView> inFile = document.find(key.section, key.key);
            // Unchanged controls leave a value someone else wrote alone.
            const bool write = !inFile || changed
                               || (was->known == Slot::Known::Present && *inFile == QByteArrayView(was->fileValue));
            if (!write) {
                // The baseline stays; its bytes only while the encoding does.
                if (encoding != m_encoding)
                    next[i].hasBytes = false;
                continue;
            }
            QString problem;
            if (!document.setValue(key.section, key.key, value, &problem))
                throw AppError(unableToWrite(m_path, problem));
            Slot &slot = next[i];
            slot = is;
            slot.bytes = value;
            slot.hasBytes = true;
            slot.known = Slot::Known::Present;
            slot.fileValue = IniDocument::readValue(value).toByteArray();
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
    UpdateResult result;
    try {
        result = updateFile(m_path, update, &reason);
    } catch (const std::bad_alloc &) {
        throw AppError(unableToWrite(m_path, OutOfMemory));
    }
    if (result == UpdateResult::Failed)
        throw AppError(unableToWrite(m_path, reason));
    m_baseline = std::move(next);
    m_encoding = nextEncoding;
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
    if (!file || file->path() != location) {
        auto replacement = std::make_unique<SettingsFile>(location);
        if (file)
            replacement->adoptInitialState(*file);
        file = std::move(replacement);
    }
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

void loadSettings(std::unique_ptr<SettingsFile> &file, const QString &location, ControlAccess &controls)
{
    if (location.isEmpty())
        return;
    reported(location, false, [&] { fileFor(file, location).load(controls); });
}

void saveSettings(std::unique_ptr<SettingsFile> &file, const QString &location, const ControlAccess &controls)
{
    if (location.isEmpty())
        return;
    reported(location, true, [&] { fileFor(file, location).save(controls); });
}

void rememberInitialState(std::unique_ptr<SettingsFile> &file, const ControlAccess &controls)
{
    if (!file)
        file = std::make_unique<SettingsFile>(QString());
    file->setInitialState(controls);
}

} // namespace forge
