#include "cli/CommandLine.h"

#include "cli/Commands.h"
#include "cli/SettingTable.h"
#include "os/AppError.h"
#include "os/ConfigLocationStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <io.h>
#include <qt_windows.h>
#endif

namespace forge::cli {

namespace {

constexpr const char *Program = "forgebench";

struct Command
{
    const char *name;
    const char *arguments;   // shown after the command in its usage line
    const char *summary;     // one line of the program's help
    const char *description; // the command's help
    bool takesFile;          // --file PATH
    bool takesJson;          // --json
};

constexpr Command Commands[] = {
    {"list", "[--file PATH] [--json]", "every setting, page by page, with its value",
     "Lists every setting in the order of the window's pages: its name (Section.Key), its kind,\n"
     "its value as the window would show it, its label and the default the page shows.",
     true, true},
    {"get", "SETTING... [--file PATH] [--json]", "the stored values of settings",
     "Prints the value of each SETTING (Section.Key, in any letter case) as it is stored,\n"
     "trimmed and without enclosing quotes, one a line; an empty line for a missing one.",
     true, true},
    {"set", "SETTING=VALUE... [--file PATH]", "checks values, then writes them in one save",
     "Checks every VALUE against what the window lets an operator enter for its SETTING,\n"
     "then writes them all in one save that keeps every other line of the file as it is.\n"
     "Nothing is written when a setting is unknown or a value does not fit.\n"
     "Numbers: digits and \".\", within the field's length. Yes/no and check boxes: 1, 0,\n"
     "yes, no, true, false, on, off. Choices: the number from 0, or the caption.",
     true, false},
    {"check", "[--file PATH] [--json]", "reports what the window would not load as stored",
     "Reports each value the window would load differently from what is stored, missing\n"
     "settings, repeated sections and keys that a load ignores, and text that is not valid\n"
     "in its encoding. Exits with 1 when it finds a problem.",
     true, true},
    {"diff", "FILE_A FILE_B [--json]", "the settings whose values differ between two files",
     "Prints each setting whose value, as the window would show it, differs between the\n"
     "two files, or that one of them lacks. Exits with 1 when there are differences.",
     false, true},
};

const Command *commandNamed(const QString &name)
{
    for (const Command &command : Commands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

// Writes text as UTF-8; false when it cannot. On Windows the C runtime's text
// mode ends each line with CR LF in a file or pipe, as Windows tools and this
// program's new Config.txt lines do. A console is given the text as UTF-16:
// it then shows every character, whatever its code page.
bool write(FILE *stream, const QString &text)
{
#ifdef Q_OS_WIN
    const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
        if (std::fflush(stream) != 0)
            return false;
        const QString lines = QString(text).replace(u'\n', QStringLiteral("\r\n"));
        const auto *next = reinterpret_cast<const wchar_t *>(lines.utf16());
        qsizetype left = lines.size();
        while (left > 0) {
            // Consoles take limited pieces; a piece never splits a surrogate pair.
            qsizetype piece = (std::min<qsizetype>)(left, 8192);
            if (piece < left && QChar::isHighSurrogate(next[piece - 1]))
                --piece;
            DWORD written = 0;
            if (!WriteConsoleW(console, next, DWORD(piece), &written, nullptr) || written == 0)
                return false;
            next += written;
            left -= written;
        }
        return true;
    }
#endif
    const QByteArray bytes = text.toUtf8();
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
}

QString programHelp()
{
    QString text = QStringLiteral("Usage: %1 [COMMAND [ARGUMENTS]]\n"
                                  "Edits Config.txt, the settings file of a Ravelin game server.\n"
                                  "Without a command it opens the window; a command never needs a display.\n\n"
                                  "Commands:\n")
                       .arg(QLatin1String(Program));
    for (const Command &command : Commands)
        text += QStringLiteral("  %1  %2\n").arg(QString::fromLatin1(command.name).leftJustified(6), QLatin1String(command.summary));
    text += QStringLiteral(
        "\nOptions:\n"
        "  -h, --help     Shows this help; '%1 COMMAND --help' shows a command's.\n"
        "  -v, --version  Shows the version.\n\n"
        "SETTING is Section.Key, as in Rocket.Damage or MOTD.Line1. --file defaults to the\n"
        "Config.txt the window remembers. Exit status: 0 done, 1 invalid input, problems\n"
        "or differences found, 2 a file could not be read or written. See %1(1).\n")
                .arg(QLatin1String(Program));
    return text;
}

QString commandHelp(const Command &command, const QCommandLineParser &parser)
{
    // The parser's text without its first line, which names the program by
    // the path it was started with.
    const QString text = parser.helpText();
    return QStringLiteral("Usage: %1 %2 %3\n").arg(QLatin1String(Program), QLatin1String(command.name), QLatin1String(command.arguments))
         + text.mid(text.indexOf(u'\n') + 1);
}

QString rememberedLocation()
{
    QString path;
    try {
        path = ConfigLocationStore().load();
    } catch (const AppError &error) {
        throw Failure{FileError, {QStringLiteral("cannot read the remembered location of Config.txt: %1").arg(error.message())}};
    }
    if (path.isEmpty())
        throw Failure{FileError, {QStringLiteral("no location of Config.txt is remembered: give one with --file PATH")}};
    return path;
}

// Hidden: words for the shell's completion.
Outcome complete(const QStringList &what)
{
    QString out;
    if (what.value(0) == QLatin1String("commands")) {
        for (const Command &command : Commands)
            out += QLatin1String(command.name) + u'\n';
    } else if (what.value(0) == QLatin1String("settings")) {
        for (const Setting &setting : settings())
            out += setting.name + u'\n';
    } else {
        throw Failure{Invalid, {QStringLiteral("__complete takes 'commands' or 'settings'")}};
    }
    return {out, Done};
}

Outcome runCommand(const Command &command, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(command.description));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    const QCommandLineOption file({QStringLiteral("f"), QStringLiteral("file")},
                                  QStringLiteral("Config.txt to work on (default: the one the window remembers)."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Prints JSON: an array of objects, one a line."));
    parser.addOption(help);
    if (command.takesFile)
        parser.addOption(file);
    if (command.takesJson)
        parser.addOption(json);
    const QString name = QString::fromLatin1(command.name);
    if (name == QLatin1String("get"))
        parser.addPositionalArgument(QStringLiteral("SETTING"), QStringLiteral("Section.Key, in any letter case."), QStringLiteral("SETTING..."));
    else if (name == QLatin1String("set"))
        parser.addPositionalArgument(QStringLiteral("SETTING=VALUE"), QStringLiteral("A setting and its new value."), QStringLiteral("SETTING=VALUE..."));
    else if (name == QLatin1String("diff"))
        parser.addPositionalArgument(QStringLiteral("FILE_A FILE_B"), QStringLiteral("The two Config.txt files."));

    const QString see = QStringLiteral(" (see %1 %2 --help)").arg(QLatin1String(Program), name);
    if (!parser.parse(QStringList{QString::fromLatin1(Program)} + arguments))
        throw Failure{Invalid, {name + QStringLiteral(": ") + parser.errorText() + see}};
    if (parser.isSet(help))
        return {commandHelp(command, parser), Done};

    const QStringList positional = parser.positionalArguments();
    const bool asJson = command.takesJson && parser.isSet(json);
    const auto path = [&] { return parser.isSet(file) ? parser.value(file) : rememberedLocation(); };
    const auto needs = [&](bool ok, const char *what) {
        if (!ok)
            throw Failure{Invalid, {name + QStringLiteral(": ") + QLatin1String(what) + see}};
    };
    if (name == QLatin1String("list") || name == QLatin1String("check")) {
        needs(positional.isEmpty(), "takes no arguments");
        return name == QLatin1String("list") ? listSettings(path(), asJson) : checkFile(path(), asJson);
    }
    if (name == QLatin1String("get")) {
        needs(!positional.isEmpty(), "needs at least one SETTING");
        return getSettings(path(), positional, asJson);
    }
    if (name == QLatin1String("set")) {
        needs(!positional.isEmpty(), "needs at least one SETTING=VALUE");
        checkAssignments(positional); // before the remembered location is looked up
        return setSettings(path(), positional);
    }
    needs(positional.size() == 2, "needs two files");
    return diffFiles(positional[0], positional[1], asJson);
}

Outcome dispatch(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Shows the version."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do."));
    if (!parser.parse(arguments))
        throw Failure{Invalid, {parser.errorText() + QStringLiteral(" (see %1 --help)").arg(QLatin1String(Program))}};
    if (parser.isSet(help))
        return {programHelp(), Done};
    if (parser.isSet(version))
        return {QStringLiteral("%1 %2\n").arg(QLatin1String(Program), QCoreApplication::applicationVersion()), Done};

    const QStringList positional = parser.positionalArguments();
    const QString name = positional.value(0);
    if (name == QLatin1String("__complete"))
        return complete(positional.mid(1));
    if (name == QLatin1String("help")) {
        if (positional.size() > 1) {
            if (const Command *command = commandNamed(positional[1]))
                return runCommand(*command, {QStringLiteral("--help")});
        }
        return {programHelp(), Done};
    }
    if (const Command *command = commandNamed(name))
        return runCommand(*command, positional.mid(1));
    throw Failure{Invalid, {QStringLiteral("unknown command '%1' (see %2 --help)").arg(name, QLatin1String(Program))}};
}

} // namespace

bool wantsCommandLine(int argc, char **argv)
{
    if (argc < 2)
        return false;
    const char *first = argv[1];
    if (first[0] != '-')
        return true;
    return first[1] == '-' || std::strcmp(first, "-h") == 0 || std::strcmp(first, "-v") == 0;
}

int run(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(Program));
    QCoreApplication::setApplicationVersion(QStringLiteral(FORGEBENCH_VERSION));
    try {
        try {
            ConfigLocationStore::useParentFromEnvironment();
        } catch (const std::invalid_argument &error) {
            throw Failure{FileError, {QString::fromUtf8(error.what())}};
        }
        const Outcome outcome = dispatch(QCoreApplication::arguments());
        if (!write(stdout, outcome.output) || std::fflush(stdout) != 0 || std::ferror(stdout)) {
            write(stderr, QStringLiteral("%1: cannot write to standard output\n").arg(QLatin1String(Program)));
            return FileError;
        }
        return outcome.status;
    } catch (const Failure &failure) {
        for (const QString &message : failure.messages)
            write(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(Program), message));
        return failure.status;
    } catch (const std::exception &error) {
        write(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(Program), QString::fromLocal8Bit(error.what())));
        return FileError;
    }
}

} // namespace forge::cli
