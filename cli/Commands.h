#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace forge::cli {

// A command that cannot go on: the exit status and one line of standard
// error per message (each is prefixed with the program's name).
struct Failure
{
    int status;
    QStringList messages;
};

// What a command prints on standard output and standard error, and its exit
// status. Failures are thrown.
struct Outcome
{
    Outcome() = default;
    Outcome(QString text, int exitStatus = 0) : output(std::move(text)), status(exitStatus) {}
    QString output;
    int status = 0;
    QStringList notes; // lines for standard error
    QByteArray rawOutput; // bytes for standard output after `output`, as they are
};

// A file to read, as given: a path, or "-" for standard input. Standard
// input, a pipe (/dev/stdin, <(...)) or a device is read whole first, into a
// private copy that the commands then read as a file.
class Input
{
public:
    explicit Input(const QString &given);
    ~Input();
    const QString &path() const { return m_path; }   // what to read
    const QString &shown() const { return m_shown; } // what messages call it
    bool isStream() const { return m_copy != nullptr; }

private:
    QString m_path;
    QString m_shown;
    std::shared_ptr<void> m_copy;
};

// How `set` reports and writes.
struct SetOptions
{
    bool dryRun = false;  // print the change as a diff, write nothing
    bool verbose = false; // "changed" or "unchanged" on standard error
    bool json = false;    // the report as JSON on standard output
    bool toOutput = false; // the file is standard input; the new text goes to standard output
};

enum class ListFormat { Table, Json, Pairs };

Outcome listSettings(const Input &file, ListFormat format);
Outcome getSettings(const Input &file, const QStringList &names, bool json, bool orDefault);
Outcome setSettings(const QString &path, const QStringList &assignments, const SetOptions &options);
Outcome resetSettings(const QString &path, const QStringList &names, const SetOptions &options);
Outcome initFile(const QString &path);
Outcome checkFile(const Input &file, bool json, const QStringList &ignored);
Outcome diffFiles(const Input &a, const Input &b, bool json);
Outcome diffDefaults(const Input &file, bool json);

// The SETTING=VALUE lines of a --from file: blank lines and lines starting
// with '#' or ';' are skipped.
QStringList assignmentsFrom(const Input &file);

// Checks the SETTING=VALUE arguments of `set` alone, without a file: throws
// a Failure naming every one that is wrong.
void checkAssignments(const QStringList &assignments);

// The problem kinds `check` reports, for --ignore.
QStringList problemKinds();

} // namespace forge::cli
