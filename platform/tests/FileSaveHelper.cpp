// Makes one save, for tests that watch or disturb a save from outside the
// process (under strace, say):
//     FileSaveHelper <file> <key> <value>
// sets the line "key=value" of a file of such lines. Exit status: 0 written,
// 1 nothing to change, 2 failed (the reason on standard error).

#include "TestFiles.h"
#include "platform/FileTransaction.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <file> <key> <value>\n", argv[0]);
        return 3;
    }
    const QByteArray key = argv[2];
    const QByteArray value = argv[3];
    QString error;
    const forge::UpdateResult result = forge::updateFile(
        QString::fromLocal8Bit(argv[1]),
        [&](const forge::FileContent &c) { return std::optional(forge::test::withKeyLine(c.bytes, key, value)); },
        &error);
    switch (result) {
    case forge::UpdateResult::Written:
        return 0;
    case forge::UpdateResult::Unchanged:
        return 1;
    case forge::UpdateResult::Failed:
        break;
    }
    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return 2;
}
