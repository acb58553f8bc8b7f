// Makes one save, for tests that watch or disturb a save from outside the
// process (under strace, say, or racing another process):
//     FileSaveHelper <file> <key> <value> [pause-ms | crash-in-swap | crash-in-place]
// sets the line "key=value" of a file of such lines. With a pause, it prints
// "read" once it has read the file, and waits that long just before it puts
// the new file in place. With crash-in-swap it dies (exit status 9) inside
// the swap: on Windows after ReplaceFileW moved the old file aside but before
// the new one took its name, elsewhere (where the swap is one step) at it.
// With crash-in-place it dies after half of an in-place write (of a file
// with a second name, say): its first write is the rollback journal's. It prints "written" once the save says so. Exit
// status: 0 written, 1 nothing to change, 2 failed (the reason on standard
// error).

#include "TestFiles.h"
#include "os/FileTransaction.h"
#include "os/SystemCalls.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <file> <key> <value> [pause-ms]\n", argv[0]);
        return 3;
    }
    const QByteArray key = argv[2];
    const QByteArray value = argv[3];
    const bool crashInSwap = argc == 5 && std::strcmp(argv[4], "crash-in-swap") == 0;
    const bool crashInPlace = argc == 5 && std::strcmp(argv[4], "crash-in-place") == 0;
    const int pauseMs = argc == 5 && !crashInSwap && !crashInPlace ? std::atoi(argv[4]) : 0;
    if (crashInPlace) {
        using forge::sys::Call;
        forge::sys::setFaultHook([writes = 0](Call call) mutable -> std::optional<forge::sys::Fault> {
            if (call != Call::Write)
                return std::nullopt;
            if (++writes == 3)
                std::_Exit(9);
            return writes == 2 ? std::optional(forge::sys::Fault{forge::sys::Fault::Short, 0}) : std::nullopt;
        });
    }
    if (crashInSwap) {
        using forge::sys::Call;
        forge::sys::setFaultHook([halfway = false](Call call) mutable -> std::optional<forge::sys::Fault> {
            if (halfway)
                std::_Exit(9);
#ifdef Q_OS_WIN
            if (call == Call::Replace) {
                halfway = true;
                return forge::sys::Fault{forge::sys::Fault::Fail, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2};
            }
#endif
            if (call == Call::Exchange || call == Call::Rename)
                std::_Exit(9);
            return std::nullopt;
        });
    }
    if (pauseMs > 0) {
        using forge::sys::Call;
        forge::sys::setFaultHook([pauseMs](Call call) -> std::optional<forge::sys::Fault> {
            if (call == Call::Replace || call == Call::Exchange || call == Call::Rename
                || call == Call::RenameNoReplace)
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            return std::nullopt;
        });
    }
    QString error;
    const forge::UpdateResult result = forge::updateFile(
        QString::fromLocal8Bit(argv[1]),
        [&](const forge::FileContent &c) {
            if (pauseMs > 0) {
                std::printf("read\n");
                std::fflush(stdout);
            }
            return std::optional(forge::test::withKeyLine(c.bytes, key, value));
        },
        &error);
    switch (result) {
    case forge::UpdateResult::Written:
        std::printf("written\n");
        std::fflush(stdout);
        return 0;
    case forge::UpdateResult::Unchanged:
        return 1;
    case forge::UpdateResult::Failed:
        break;
    }
    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return 2;
}
