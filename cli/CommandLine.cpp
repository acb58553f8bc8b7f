/*
 * Runs one command of the program from its arguments and gives the process its exit status. run()
 * sets up Qt and the store's location, then dispatch() finds the command word and runCommand()
 * parses the rest and calls the function that does the work. Results come back as an Outcome and
 * errors as a thrown Failure; run() alone prints them, so the other functions here write to no
 * stream. wantsCommandLine() and briefUsage() need neither Qt objects nor that path: they work on
 * plain C strings.
 */
#include "cli/CommandLine.h"

#include "cli/Commands.h"
#include "cli/SettingTable.h"
#include "os/AppError.h"
#include "os/ConfigLocationStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <fcntl.h>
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
};

// Feeds the program's help, each command's help, the lookup by name and the completion words. A
// new row also needs its own branch in runCommand(), where a command that matches no branch is
// handled as diff, and a mention in briefUsage(), whose list is written by hand.
constexpr Command Commands[] = {
    {"list", "[--file PATH] [--json | --format=pairs]", "every setting, page by page, with its value",
     "Lists every setting in the order of the window's pages: its name (Section.Key), its kind,\n"
     "its value as the window would show it (\"(missing)\" when the file lacks it), its label\n"
     "and its default. --format=pairs prints Section.Key=value lines, which set --from reads."},
    {"get", "SETTING... [--file PATH] [--json] [--default]", "the stored values of settings",
     "Prints the value of each SETTING (Section.Key, in any letter case) as it is stored,\n"
     "trimmed and without enclosing quotes, one a line. A setting the file lacks prints an\n"
     "empty line, is named on standard error and makes the exit status 1; with --default its\n"
     "default is printed instead."},
    {"set", "SETTING=VALUE... [--from FILE] [--file PATH] [--dry-run] [--verbose] [--json]",
     "checks values, then writes them in one save",
     "Checks every VALUE against what the window lets an operator enter for its SETTING,\n"
     "then writes them all in one save that keeps every other line of the file as it is.\n"
     "Nothing is written when a setting is unknown or a value does not fit (exit status 64).\n"
     "Numbers: digits and one \".\", within the field's length. Yes/no and check boxes: 1, 0,\n"
     "yes, no, true, false, on, off. Choices: the number from 0, or the caption.\n"
     "--from FILE (or - for standard input) adds SETTING=VALUE lines. With --file - the\n"
     "file is read from standard input and the new text written to standard output."},
    {"reset", "SETTING... [--file PATH] [--dry-run] [--verbose] [--json]", "writes the defaults of settings",
     "Writes each SETTING's default (an empty field, an unchecked box or the first choice\n"
     "for one without a default), as set would."},
    {"init", "PATH", "creates a new file with every setting at its default",
     "Creates PATH holding every setting at its default. An existing file is left alone\n"
     "(exit status 2)."},
    {"check", "[--file PATH] [--json] [--ignore KIND]...", "reports what the window would not load as stored",
     "Reports each value the window would load differently from what is stored, numbers\n"
     "that are not numbers, missing settings, sections and keys the window does not know\n"
     "(with the known name they are near), repeated sections and keys that a load ignores,\n"
     "and text that is not valid in its encoding. Exits with 1 when it finds a problem.\n"
     "--ignore KIND leaves out one kind of problem: encoding, missing, unknown-section,\n"
     "unknown-key, repeated-section, repeated-key, flag-value, choice-value,\n"
     "number-characters, not-a-number, path-form, over-limit, too-long."},
    {"diff", "[FILE_A] FILE_B | --defaults [FILE] [--file PATH] [--json]", "the settings whose values differ",
     "Prints each setting whose value, as the window would show it, differs between the two\n"
     "files, or that one of them lacks, with its default. FILE_A defaults to --file. With\n"
     "--defaults, compares one file with the defaults. Exits with 1 when there are differences."},
    {"use", "PATH", "sets the file the window remembers",
     "Remembers PATH as the Config.txt the window opens and the commands work on."},
    {"where", "", "prints the file the window remembers",
     "Prints the Config.txt the commands work on without --file: FORGEBENCH_FILE when it is\n"
     "set, else the one the window remembers."},
};

// Options that take a value, so that the word after them is no command.
bool takesValue(const QString &argument)
{
    for (const char *option : {"-f", "--file", "--format", "--from", "--ignore"}) {
        if (argument == QLatin1String(option))
            return true;
    }
    return false;
}

// Matches the whole name, letter case included. An empty or unknown name gives nullptr, which the
// callers use to tell a command from other words.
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
    // GetConsoleMode fails for a file or a pipe, so those fall through to the UTF-8 branch below.
    const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
        // WriteConsoleW goes round the C runtime's buffer, so text still waiting there has to go
        // out first to keep its place.
        if (std::fflush(stream) != 0)
            return false;
        // Going round the C runtime also skips its text mode, so the line ends are made here.
        const QString lines = QString(text).replace(u'\n', QStringLiteral("\r\n"));
        const auto *next = reinterpret_cast<const wchar_t *>(lines.utf16());
        qsizetype left = lines.size();
        while (left > 0) {
            // Consoles take limited pieces; a piece never splits a surrogate pair.
            qsizetype piece = (std::min<qsizetype>)(left, 8192);
            if (piece < left && QChar::isHighSurrogate(next[piece - 1]))
                --piece;
            DWORD written = 0;
            // A call may take fewer characters than offered, so the loop moves on by the count
            // written, not by the piece. A count of 0 is a failure, or the loop would never end.
            if (!WriteConsoleW(console, next, DWORD(piece), &written, nullptr) || written == 0)
                return false;
            next += written;
            left -= written;
        }
        return true;
    }
#endif
    // An empty text writes 0 of 0 bytes and counts as success, so commands without output need no
    // special case.
    const QByteArray bytes = text.toUtf8();
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
}

QString programHelp()
{
    QString text = QStringLiteral("Usage: %1 COMMAND [ARGUMENTS] [OPTIONS]\n"
                                  "Edits Config.txt, the settings file of a Ravelin game server.\n"
                                  "Without a command on a desktop it opens the window; a command never needs a display.\n\n"
                                  "Commands:\n")
                       .arg(QLatin1String(Program));
    // Names are padded to six characters, so that the summaries line up; a longer name would push
    // its own summary to the right.
    for (const Command &command : Commands)
        text += QStringLiteral("  %1  %2\n").arg(QString::fromLatin1(command.name).leftJustified(6), QLatin1String(command.summary));
    text += QStringLiteral(
        "\nOptions:\n"
        "  -h, --help     Shows this help; '%1 COMMAND --help' shows a command's.\n"
        "  -v, --version  Shows the version.\n\n"
        "SETTING is Section.Key, as in Rocket.Damage or MOTD.Line1. Options go before or after\n"
        "the command. --file PATH (- for standard input) defaults to $FORGEBENCH_FILE, else to\n"
        "the Config.txt the window remembers. Exit status: 0 done, 1 problems or differences\n"
        "found or a setting missing, 2 a file could not be read or written, 64 a usage error or\n"
        "an invalid value. See %1(1).\n")
                .arg(QLatin1String(Program));
    return text;
}

QString commandHelp(const Command &command, const QCommandLineParser &parser)
{
    // The parser's text without its first line, which names the program by
    // the path it was started with.
    const QString text = parser.helpText();
    // Without a line break indexOf gives -1, and mid(0) then keeps the whole text.
    return QStringLiteral("Usage: %1 %2 %3\n").arg(QLatin1String(Program), QLatin1String(command.name), QLatin1String(command.arguments))
         + text.mid(text.indexOf(u'\n') + 1);
}

// Turns the store's AppError into a Failure, so that run() prints it with the program's name and
// exits with the status for file errors. An empty result is passed on; defaultFile() decides what
// it means.
QString rememberedLocation()
{
    QString path;
    try {
        path = ConfigLocationStore().load();
    } catch (const AppError &error) {
        throw Failure{FileError, {QStringLiteral("cannot read the remembered location of Config.txt: %1").arg(error.message())}};
    }
    return path;
}

// The file to work on without --file.
QString defaultFile()
{
    // The variable wins over the remembered location and spares the store from being read. Set but
    // empty, it counts as not set.
    const QString named = qEnvironmentVariable("FORGEBENCH_FILE");
    if (!named.isEmpty())
        return named;
    const QString path = rememberedLocation();
    if (path.isEmpty())
        throw Failure{FileError, {QStringLiteral("no location of Config.txt is remembered: give one with --file PATH, "
                                                 "FORGEBENCH_FILE or %1 use PATH").arg(QLatin1String(Program))}};
    return path;
}

// Hidden: words for the shell's completion.
Outcome complete(const QStringList &what)
{
    QString out;
    const QString kind = what.value(0);
    if (kind == QLatin1String("commands")) {
        for (const Command &command : Commands)
            out += QLatin1String(command.name) + u'\n';
    } else if (kind == QLatin1String("settings")) {
        for (const Setting &setting : settings())
            out += setting.name + u'\n';
    } else if (kind == QLatin1String("values")) {
        // The values a setting takes, where they are few: a flag's words, a
        // choice's numbers and captions, a default.
        const Setting *setting = findSetting(what.value(1));
        // An unknown name gives no words instead of an error, as the operator may still be typing
        // it.
        if (!setting)
            return {};
        switch (setting->kind) {
        case SettingKind::YesNo:
        case SettingKind::Check:
            out = QStringLiteral("1\n0\nyes\nno\ntrue\nfalse\non\noff\n");
            break;
        case SettingKind::Choice:
            // Numbers run from 0, as set accepts them, then the captions follow. The & that marks
            // a shortcut key in a Qt caption is dropped, so "&Low" is offered as "Low".
            for (qsizetype i = 0; i < setting->choices.size(); ++i)
                out += QString::number(i) + u'\n';
            for (const QString &choice : setting->choices)
                out += QString(choice).remove(u'&') + u'\n';
            break;
        default:
            // Other kinds offer their default alone; without one nothing is printed, not even an
            // empty line.
            if (!setting->defaultValue.isEmpty())
                out = setting->defaultValue + u'\n';
        }
    } else if (kind == QLatin1String("kinds")) {
        out = problemKinds().join(u'\n') + u'\n';
    } else {
        throw Failure{Usage, {QStringLiteral("__complete takes 'commands', 'settings', 'values SETTING' or 'kinds'")}};
    }
    return {out, Done};
}

// Qt's messages about options, in the program's words.
QString optionError(const QCommandLineParser &parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString name = unknown.first();
        // Qt gives the names without dashes, so the length chooses them: "x" becomes "-x" and
        // "colour" becomes "--colour".
        return QStringLiteral("unknown option '%1%2'").arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name);
    }
    // These follow Qt's English wording. A text that matches neither still reaches the operator
    // through the general case below, only less well phrased.
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.?$"));
    static const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '(.*)'\\.?$"));
    const QString text = parser.errorText();
    if (const QRegularExpressionMatch m = missing.match(text); m.hasMatch())
        return QStringLiteral("%1 needs a value").arg(m.captured(1));
    if (const QRegularExpressionMatch m = unexpected.match(text); m.hasMatch())
        return QStringLiteral("%1 takes no value").arg(m.captured(1));
    // Fits Qt's sentence into a message that continues after "list: ": the final stop goes and the
    // first letter becomes small. The check for empty text guards said[0].
    QString said = text;
    if (said.endsWith(u'.'))
        said.chop(1);
    if (!said.isEmpty())
        said[0] = said[0].toLower();
    return said;
}

// Declares only the options this command has, so the parser itself rejects the others as unknown.
// Then it checks the arguments, opens the inputs and calls the command's function. Usage errors
// and file errors leave as a Failure.
Outcome runCommand(const Command &command, const QStringList &arguments)
{
    const QString name = QString::fromLatin1(command.name);
    const auto is = [&](const char *what) { return name == QLatin1String(what); };
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(command.description));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    const QCommandLineOption file({QStringLiteral("f"), QStringLiteral("file")},
                                  QStringLiteral("Config.txt to work on, - for standard input (default: $FORGEBENCH_FILE, else the one the window remembers)."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Prints JSON."));
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("table (the default), json or pairs."), QStringLiteral("FORMAT"));
    const QCommandLineOption orDefault(QStringLiteral("default"), QStringLiteral("Prints the default of a setting the file lacks."));
    const QCommandLineOption dryRun({QStringLiteral("n"), QStringLiteral("dry-run")}, QStringLiteral("Prints the change as a diff; writes nothing."));
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Says \"changed\" or \"unchanged\" on standard error."));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("Reads SETTING=VALUE lines from FILE (- for standard input)."), QStringLiteral("FILE"));
    const QCommandLineOption ignore(QStringLiteral("ignore"), QStringLiteral("Leaves out problems of this kind."), QStringLiteral("KIND"));
    const QCommandLineOption defaults(QStringLiteral("defaults"), QStringLiteral("Compares the file with the defaults."));
    parser.addOption(help);
    // init and use name their file as an argument, and where reports the default one, so --file is
    // an unknown option for these three.
    const bool takesFile = !is("init") && !is("use") && !is("where");
    if (takesFile)
        parser.addOption(file);
    if (is("list") || is("get") || is("check") || is("diff") || is("set") || is("reset"))
        parser.addOption(json);
    if (is("list"))
        parser.addOption(format);
    if (is("get"))
        parser.addOption(orDefault);
    if (is("set") || is("reset")) {
        parser.addOption(dryRun);
        parser.addOption(verbose);
    }
    if (is("set"))
        parser.addOption(from);
    if (is("check"))
        parser.addOption(ignore);
    if (is("diff"))
        parser.addOption(defaults);
    if (is("get") || is("reset"))
        parser.addPositionalArgument(QStringLiteral("SETTING"), QStringLiteral("Section.Key, in any letter case."), QStringLiteral("SETTING..."));
    else if (is("set"))
        parser.addPositionalArgument(QStringLiteral("SETTING=VALUE"), QStringLiteral("A setting and its new value."), QStringLiteral("SETTING=VALUE..."));
    else if (is("diff"))
        parser.addPositionalArgument(QStringLiteral("FILE_A FILE_B"), QStringLiteral("The two Config.txt files."));
    else if (is("init") || is("use"))
        parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("A Config.txt."));

    const QString see = QStringLiteral(" (see %1 %2 --help)").arg(QLatin1String(Program), name);
    // parse() only reports an error, where process() would print it and end the program itself. It
    // skips the first word as the program's name, so one is put in front of the arguments.
    if (!parser.parse(QStringList{QString::fromLatin1(Program)} + arguments))
        throw Failure{Usage, {name + QStringLiteral(": ") + optionError(parser) + see}};
    // Comes before the argument checks, so that "get --help" works without a SETTING and without a
    // file.
    if (parser.isSet(help))
        return {commandHelp(command, parser), Done};

    const QStringList positional = parser.positionalArguments();
    // Asking isSet() about an option that was never added makes Qt print a warning, so the list of
    // options found is looked at first. path() below tests takesFile first for the same reason.
    const bool asJson = parser.optionNames().contains(QStringLiteral("json")) && parser.isSet(json);
    // A function, so the environment and the store are consulted only when a command really needs
    // the default file. With --file given, a missing or unreadable remembered location does no
    // harm.
    const auto path = [&] { return takesFile && parser.isSet(file) ? parser.value(file) : defaultFile(); };
    const auto needs = [&](bool ok, const char *what) {
        if (!ok)
            throw Failure{Usage, {name + QStringLiteral(": ") + QLatin1String(what) + see}};
    };
    if (is("list")) {
        needs(positional.isEmpty(), "takes no arguments");
        // --json sets the shape first, and --format=pairs or --format=json then replaces it:
        // "--json --format=pairs" prints pairs. A word other than the three ends in a usage error.
        ListFormat shape = asJson ? ListFormat::Json : ListFormat::Table;
        if (parser.isSet(format)) {
            const QString wanted = parser.value(format);
            if (wanted == QLatin1String("pairs"))
                shape = ListFormat::Pairs;
            else if (wanted == QLatin1String("json"))
                shape = ListFormat::Json;
            else
                needs(wanted == QLatin1String("table"), "--format takes table, json or pairs");
        }
        return listSettings(Input(path()), shape);
    }
    if (is("check")) {
        needs(positional.isEmpty(), "takes no arguments");
        const QStringList ignored = parser.values(ignore);
        // Checked before the file is opened, so a misspelt kind is reported as such even when the
        // file cannot be read.
        for (const QString &kind : ignored) {
            if (!problemKinds().contains(kind))
                throw Failure{Usage, {QStringLiteral("%1: --ignore takes one of %2, not '%3'").arg(name, problemKinds().join(QStringLiteral(", ")), kind)}};
        }
        return checkFile(Input(path()), asJson, ignored);
    }
    if (is("get")) {
        needs(!positional.isEmpty(), "needs at least one SETTING");
        return getSettings(Input(path()), positional, asJson, parser.isSet(orDefault));
    }
    if (is("set") || is("reset")) {
        SetOptions options;
        options.dryRun = parser.isSet(dryRun);
        options.verbose = parser.isSet(verbose);
        options.json = asJson;
        if (is("reset")) {
            needs(!positional.isEmpty(), "needs at least one SETTING");
            // Kept in a variable because both the target and toOutput depend on it: "-" means the
            // new text goes to standard output, also when it comes from FORGEBENCH_FILE.
            const QString target = path();
            options.toOutput = target == QLatin1String("-");
            return resetSettings(target, positional, options);
        }
        QStringList assignments = positional;
        if (parser.isSet(from)) {
            // Standard input can be read only once: the first reader would leave nothing for the
            // second.
            needs(!(parser.value(from) == QLatin1String("-") && parser.isSet(file) && parser.value(file) == QLatin1String("-")),
                  "--from - and --file - cannot both read standard input");
            // The lines of the file come after the assignments from the command line, and both go
            // to setSettings() as one list.
            assignments += assignmentsFrom(Input(parser.value(from)));
        }
        needs(!assignments.isEmpty(), "needs at least one SETTING=VALUE");
        checkAssignments(assignments); // before the remembered location is looked up
        const QString target = path();
        options.toOutput = target == QLatin1String("-");
        return setSettings(target, assignments, options);
    }
    if (is("init")) {
        needs(positional.size() == 1, "needs one PATH");
        return initFile(positional[0]);
    }
    if (is("use")) {
        needs(positional.size() == 1, "needs one PATH");
        const QFileInfo info(positional[0]);
        // isFile() is false for a folder as well as for a missing path; exists() then picks the
        // message.
        if (!info.isFile())
            throw Failure{FileError, {QStringLiteral("cannot use %1: %2").arg(QDir::toNativeSeparators(positional[0]),
                                                                            info.exists() ? QStringLiteral("it is not a file") : QStringLiteral("No such file or directory"))}};
        try {
            // Stored as an absolute path, since a relative one would name another file once the
            // program is started from a different folder.
            ConfigLocationStore().save(QDir::toNativeSeparators(info.absoluteFilePath()));
        } catch (const AppError &error) {
            throw Failure{FileError, {QStringLiteral("cannot remember %1: %2").arg(QDir::toNativeSeparators(positional[0]), error.message())}};
        }
        return {};
    }
    if (is("where")) {
        needs(positional.isEmpty(), "takes no arguments");
        return {QDir::toNativeSeparators(defaultFile()) + u'\n', Done};
    }
    // diff
    if (parser.isSet(defaults)) {
        // A file given as an argument comes before --file, and path() is not called for it.
        needs(positional.size() <= 1, "--defaults takes at most one file");
        return diffDefaults(Input(positional.isEmpty() ? path() : positional[0]), asJson);
    }
    needs(positional.size() == 2 || positional.size() == 1, "needs two files");
    // With one argument, that file is the second side: "diff new.txt --file old.txt" compares
    // old.txt with new.txt. With two arguments --file is not used.
    const QString first = positional.size() == 2 ? positional[0] : path();
    // Tests first rather than the option, so a "-" that comes from --file or FORGEBENCH_FILE is
    // caught too.
    needs(!(first == QLatin1String("-") && positional.last() == QLatin1String("-")), "can read standard input only once");
    const Input a(first);
    const Input b(positional.last());
    return diffFiles(a, b, asJson);
}

Outcome dispatch(const QStringList &arguments)
{
    // The command is the first word that is neither an option nor an
    // option's value; options go before or after it.
    qsizetype at = -1;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // After "--" the next word is the command even when it starts with a dash. With nothing
        // after it, no command is found.
        if (argument == QLatin1String("--")) {
            if (i + 1 < arguments.size())
                at = i + 1;
            break;
        }
        // A lone "-" is not an option, as it stands for standard input.
        if (argument.startsWith(u'-') && argument.size() > 1) {
            if (takesValue(argument))
                ++i;
            continue;
        }
        at = i;
        break;
    }
    // Index 0 holds the program's name, so a found command is at 1 or later and -1 means none.
    const QString name = at > 0 ? arguments[at] : QString();
    QStringList rest = arguments.mid(1);
    // rest lacks the program's name, so its indexes are one lower. For "forgebench -f a.txt list",
    // at is 3 and removeAt(2) leaves "-f a.txt". The command goes by its position, not its text,
    // so an equal word among the arguments stays.
    if (at > 0)
        rest.removeAt(at - 1);
    const auto has = [&](const char *shortName, const char *longName) {
        return arguments.contains(QLatin1String(shortName)) || arguments.contains(QLatin1String(longName));
    };
    // Handled before the table is searched, so it needs no row there and appears in no help text.
    if (name == QLatin1String("__complete"))
        return complete(rest);
    if (name.isEmpty()) {
        // Reached only without a command; "list --help" goes to the command's own parser instead.
        if (has("-h", "--help"))
            return {programHelp(), Done};
        if (has("-v", "--version"))
            return {QStringLiteral("%1 %2\n").arg(QLatin1String(Program), QCoreApplication::applicationVersion()), Done};
        throw Failure{Usage, {QStringLiteral("no command given (see %1 --help)").arg(QLatin1String(Program))}};
    }
    if (name == QLatin1String("help")) {
        // "help set" runs as "set --help", so both print the same text. A missing or unknown name
        // gives the program's help.
        if (const Command *command = commandNamed(rest.value(0)))
            return runCommand(*command, {QStringLiteral("--help")});
        return {programHelp(), Done};
    }
    if (const Command *command = commandNamed(name))
        return runCommand(*command, rest);
    throw Failure{Usage, {QStringLiteral("unknown command '%1' (see %2 --help)").arg(name, QLatin1String(Program))}};
}

// The first argument that is not valid text in the locale's encoding, from 1;
// 0 when all are. Qt would turn its bytes into U+FFFD.
int undecodableArgument(int argc, char **argv)
{
#ifdef Q_OS_WIN
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return 0; // Windows hands the program UTF-16
#else
    for (int i = 1; i < argc; ++i) {
        // A new decoder for each argument, so an error cannot carry over to the next. Stateless
        // makes a sequence cut off at the end count as an error too, instead of being kept for
        // more input.
        QStringDecoder decoder(QStringDecoder::System, QStringDecoder::Flag::Stateless);
        // decode() returns a lazy result; turning it into a QString is what runs the decoder, so
        // hasError() is meaningful only after this line.
        const QString text = decoder.decode(QByteArrayView(argv[i]));
        if (decoder.hasError())
            return i;
        Q_UNUSED(text);
    }
    return 0;
#endif
}

} // namespace

// True at the first word that is not one of Qt's window options; false without arguments. So
// "-platform xcb" asks for the window, while "-platform xcb list" asks for a command.
bool wantsCommandLine(int argc, char **argv)
{
    // Qt's options for a window: those taking a value, then those alone.
    static const char *const withValue[] = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
                                            "-qwindowicon", "-qwindowtitle", "-display", "-geometry", "-style", "-stylesheet",
                                            "-session", "-title", "-visual", "-qmljsdebugger"};
    static const char *const alone[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        bool known = false;
        for (const char *option : withValue) {
            if (std::strcmp(argument, option) == 0) {
                known = true;
                // Steps over the option's value, so that "xcb" in "-platform xcb" is not taken for
                // a command.
                ++i;
                break;
            }
            const size_t length = std::strlen(option);
            // The '=' must follow the name directly: "-platformtheme=x" begins with "-platform"
            // but has a 't' there, so only its own entry matches. Equal prefixes mean the argument
            // has at least length characters, so the index stays within the string or on its final
            // zero.
            if (std::strncmp(argument, option, length) == 0 && argument[length] == '=') {
                known = true;
                break;
            }
        }
        for (const char *option : alone)
            known = known || std::strcmp(argument, option) == 0;
        if (!known)
            return true;
    }
    return false;
}

const char *briefUsage()
{
    return "Usage: forgebench COMMAND [ARGUMENTS] [OPTIONS]\n"
           "Commands: list, get, set, reset, init, check, diff, use, where.\n"
           "'forgebench --help' says more; the window needs a desktop and the window program\n"
           "(package forgebench).\n";
}

// The order matters: the QCoreApplication must exist before its arguments are read, and the
// store's location is set before a command can open the store. The arguments are checked for valid
// text before dispatch() acts on them, so a damaged name never reaches a file.
int run(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(Program));
    QCoreApplication::setApplicationVersion(QStringLiteral(FORGEBENCH_VERSION));
    try {
        // A Failure thrown in the inner handler leaves the inner try and is caught by the outer
        // handlers, which print it like the others.
        try {
            ConfigLocationStore::useParentFromEnvironment();
        } catch (const std::invalid_argument &error) {
            throw Failure{FileError, {QString::fromUtf8(error.what())}};
        }
        if (const int bad = undecodableArgument(argc, argv))
            throw Failure{Usage, {QStringLiteral("argument %1 is not valid text in the locale's encoding (%2)")
                                      .arg(bad)
                                      .arg(QString::fromLatin1(QStringConverter::nameForEncoding(QStringConverter::System)))}};
        const Outcome outcome = dispatch(QCoreApplication::arguments());
        // Notes go to standard error, so standard output carries only the result and can be piped
        // or redirected.
        for (const QString &note : outcome.notes)
            write(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(Program), note));
        bool written = write(stdout, outcome.output);
        if (written && !outcome.rawOutput.isEmpty()) {
#ifdef Q_OS_WIN
            // The text written so far must leave the buffer while text mode is still on. The raw
            // bytes then go out in binary mode, where a line feed does not become CR LF and the
            // file's own line ends survive.
            std::fflush(stdout);
            _setmode(_fileno(stdout), _O_BINARY);
#endif
            written = std::fwrite(outcome.rawOutput.constData(), 1, size_t(outcome.rawOutput.size()), stdout) == size_t(outcome.rawOutput.size());
        }
        // fwrite may only have filled the buffer, so a full disk or a closed pipe can show first
        // at this flush. Without the check a lost result would exit with the command's own status.
        if (!written || std::fflush(stdout) != 0 || std::ferror(stdout)) {
            write(stderr, QStringLiteral("%1: cannot write to standard output\n").arg(QLatin1String(Program)));
            return FileError;
        }
        return outcome.status;
    } catch (const Failure &failure) {
        // A Failure can carry several messages; each gets its own line with the program's name.
        for (const QString &message : failure.messages)
            write(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(Program), message));
        return failure.status;
    } catch (const std::exception &error) {
        // Exceptions other than Failure, such as an AppError that is a std::exception, end here
        // with the status for file errors rather than ending the process abnormally.
        write(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(Program), QString::fromLocal8Bit(error.what())));
        return FileError;
    }
}

} // namespace forge::cli
