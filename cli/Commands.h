#pragma once

#include <QString>
#include <QStringList>

namespace forge::cli {

// A command that cannot go on: the exit status and one line of standard
// error per message (each is prefixed with the program's name).
struct Failure
{
    int status;
    QStringList messages;
};

// What a command prints on standard output, and its exit status. Failures
// are thrown.
struct Outcome
{
    QString output;
    int status = 0;
};

Outcome listSettings(const QString &path, bool json);
Outcome getSettings(const QString &path, const QStringList &names, bool json);
Outcome setSettings(const QString &path, const QStringList &assignments);
Outcome checkFile(const QString &path, bool json);
Outcome diffFiles(const QString &pathA, const QString &pathB, bool json);

// Checks the SETTING=VALUE arguments of `set` alone, without a file: throws
// a Failure naming every one that is wrong.
void checkAssignments(const QStringList &assignments);

} // namespace forge::cli
