#include "settings/SettingsFile.h"

#include "platform/AppError.h"
#include "settings/Catalogue.h"
#include "settings/ValueText.h"

#include <QDir>
#include <QFileInfo>
#include <limits>

namespace forge {

namespace {

QByteArray motdKey(int row)
{
    return "Line" + QByteArray::number(row);
}

QString motdSlot(int row)
{
    return QStringLiteral("MOTD%1").arg(row);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A whole decimal number after trimming: an optional sign, then digits.
// Numbers beyond the int range saturate, which the clamping makes harmless.
std::optional<int> parseIndex(const QByteArray &value)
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

QByteArray lookup(const QList<ProfileEntry> &buffer, const char *key)
{
    const QByteArrayView wanted(key);
    for (const ProfileEntry &entry : buffer) {
        if (entry.key.compare(wanted, Qt::CaseInsensitive) == 0)
            return entry.value;
    }
    return {};
}

} // namespace

SettingsFile::SettingsFile(const QString &path) : m_file(path) {}

QByteArray SettingsFile::textBytes(const QString &slot, const QString &text) const
{
    // A text the operator left as loaded goes back with the bytes it came from.
    const auto it = m_loaded.constFind(slot);
    if (it != m_loaded.constEnd() && it->text == text)
        return it->shownBytes;
    return encodeValue(text);
}

QByteArray SettingsFile::valueOf(const CatalogueRow &row, const ControlAccess &controls) const
{
    const QString control = QString::fromLatin1(row.control);
    switch (row.kind) {
    case ValueKind::Text:
    case ValueKind::Path:
        return textBytes(control, controls.text(control));
    case ValueKind::FlagOnIf1:
    case ValueKind::FlagOnUnless0:
    case ValueKind::PairYesIf1:
    case ValueKind::PairYesUnless0:
        return controls.isChecked(control) ? "1" : "0";
    case ValueKind::Index:
        return QByteArray::number(controls.itemIndex(control));
    }
    return {};
}

void SettingsFile::load(ControlAccess &controls)
{
    // One read of the file serves every section: the whole load sees one
    // consistent state of it.
    const ProfileText text = m_file.read();
    m_loaded.clear();

    const auto remember = [&](const QString &slot, const char *section, const QByteArray &key) -> Loaded & {
        Loaded &loaded = m_loaded[slot];
        const std::optional<QByteArray> full = text.find(section, key, -1);
        loaded.cut = full && full->size() > MaxValueLength;
        return loaded;
    };

    const QList<ProfileEntry> motd = text.section(MotdSection);
    QStringList lines;
    for (int row = 1; row <= MotdLineCount; ++row) {
        Loaded &loaded = remember(motdSlot(row), MotdSection, motdKey(row));
        loaded.fileBytes = loaded.shownBytes = lookup(motd, motdKey(row).constData());
        loaded.text = decodeValue(loaded.shownBytes);
        lines << loaded.text;
    }
    controls.setMotdLines(lines);

    QByteArrayView bufferSection;
    QList<ProfileEntry> buffer;
    for (const CatalogueRow &row : catalogue()) {
        if (bufferSection.isNull() || bufferSection.compare(QByteArrayView(row.section), Qt::CaseInsensitive) != 0) {
            bufferSection = QByteArrayView(row.section);
            buffer = text.section(bufferSection);
        }
        const QByteArray value = lookup(buffer, row.key);
        const QString control = QString::fromLatin1(row.control);
        Loaded &loaded = remember(control, row.section, row.key);
        loaded.fileBytes = value;
        switch (row.kind) {
        case ValueKind::Text:
        case ValueKind::Path:
            loaded.shownBytes = row.kind == ValueKind::Path ? normalizePath(value) : value;
            loaded.text = decodeValue(loaded.shownBytes);
            controls.setText(control, loaded.text);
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
                controls.setChecked(QString::fromLatin1(row.partner), true);
            break;
        case ValueKind::PairYesUnless0:
            if (value == "0")
                controls.setChecked(QString::fromLatin1(row.partner), true);
            else
                controls.setChecked(control, true);
            break;
        case ValueKind::Index:
            if (const std::optional<int> index = parseIndex(value))
                controls.setItemIndex(control, *index);
            break;
        }
    }

    // What a save would write for each control as loading left it: a control
    // still holding that value has not been changed by the operator. (Loading
    // itself may have moved other controls, through pairs and directory
    // pickers, so this is taken once every control is set.)
    for (int row = 1; row <= MotdLineCount; ++row) {
        Loaded &loaded = m_loaded[motdSlot(row)];
        loaded.saved = textBytes(motdSlot(row), lines[row - 1]);
    }
    for (const CatalogueRow &row : catalogue())
        m_loaded[QString::fromLatin1(row.control)].saved = valueOf(row, controls);
}

void SettingsFile::write(const QString &slot, const char *section, const QByteArray &key, const QByteArray &value)
{
    const auto it = m_loaded.constFind(slot);
    if (it != m_loaded.constEnd() && it->saved == value) {
        // The operator did not change this control. When the key is in the
        // file now but no longer holds what was loaded, someone else changed
        // it since: their value stays. A value too long to be read whole
        // stays too, rather than being cut.
        const std::optional<QByteArray> now = m_file.read().find(section, key);
        if (now && (it->cut || *now != it->fileBytes))
            return;
    }
    if (!m_file.writeValue(section, key, value))
        throw AppError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path())));
}

void SettingsFile::save(const ControlAccess &controls)
{
    const QStringList lines = controls.motdLines();
    for (int row = 1; row <= MotdLineCount; ++row) {
        const QString line = row <= lines.size() ? lines[row - 1] : QString();
        write(motdSlot(row), MotdSection, motdKey(row), textBytes(motdSlot(row), line));
    }
    for (const CatalogueRow &row : catalogue())
        write(QString::fromLatin1(row.control), row.section, row.key, valueOf(row, controls));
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
    if (value.endsWith(to))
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
    if (!file || file->path() != location)
        file = std::make_unique<SettingsFile>(location);
    return *file;
}

} // namespace

void loadSettings(std::unique_ptr<SettingsFile> &file, const QString &location, ControlAccess &controls)
{
    if (location.isEmpty())
        return;
    fileFor(file, location).load(controls);
}

void saveSettings(std::unique_ptr<SettingsFile> &file, const QString &location, const ControlAccess &controls)
{
    if (location.isEmpty())
        return;
    fileFor(file, location).save(controls);
}

} // namespace forge
