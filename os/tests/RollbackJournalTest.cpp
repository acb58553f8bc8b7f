// The rollback journal's record: what it takes for whole, and how it judges
// the file it finds after a crash.

#include "os/RollbackJournal.h"

#include <gtest/gtest.h>

using namespace forge;
using namespace forge::detail;

namespace {

// Both tests rest on one made-up write that turns kOld into kNew from kOffset on. journal() builds
// its record; one test passes that through encode() and decode() and then tries damaged copies,
// the other hands possible file contents to judge(). Torn stands for content the interrupted write
// can explain, Other for content it cannot.
const QByteArray kOld = "header=same\nk=old value\nz=1\n";
const QByteArray kNew = "header=same\nk=a longer new value\nz=1\n";
constexpr qint64 kOffset = 14; // "header=same\nk=" stays

RollbackJournal journal()
{
    FileContent current{kOld, {}};
    current.identity.exists = true;
    current.identity.device = 7;
    current.identity.inode = 42;
    return RollbackJournal::forWrite(current, kNew, kOffset);
}

TEST(RollbackJournalTest, OnlyAWholeJournalDecodes)
{
    const QByteArray bytes = journal().encode();
    RollbackJournal decoded;
    ASSERT_TRUE(RollbackJournal::decode(bytes, &decoded));
    EXPECT_EQ(decoded.device, 7u);
    EXPECT_EQ(decoded.inode, 42u);
    EXPECT_EQ(decoded.offset, kOffset);
    EXPECT_EQ(decoded.oldTail, kOld.mid(kOffset));
    EXPECT_EQ(decoded.newTail, kNew.mid(kOffset));

    // What a crash while writing it, or a damaged disk, leaves.
    QByteArray flipped = bytes;
    // One flipped bit keeps the length, so only a check of the content can reject this copy.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 1);
    for (const QByteArray &broken : {QByteArray(), bytes.first(bytes.size() / 2), bytes.chopped(1), flipped,
                                     bytes + "x"}) {
        EXPECT_FALSE(RollbackJournal::decode(broken, &decoded)) << broken.size() << " bytes";
    }
}

TEST(RollbackJournalTest, JudgesWhatACrashLeft)
{
    // mix(5) takes 19 bytes of kNew and the rest from kOld, which gives "k=a lonalue" at the old
    // length of 28 bytes.
    const auto mix = [](qsizetype newBytes) { return kNew.first(kOffset + newBytes) + kOld.mid(kOffset + newBytes); };
    // Nine zero bytes bring the file from 28 to the 37 bytes of kNew.
    QByteArray zeros = kOld + QByteArray(kNew.size() - kOld.size(), '\0');
    QByteArray foreign = kOld;
    // Byte 20 is 'l' in kOld and 'e' in kNew, so '#' can come from neither.
    foreign[20] = '#';
    QByteArray prefixChanged = kNew;
    prefixChanged[0] = 'H';
    const struct
    {
        const char *name;
        QByteArray file;
        RollbackJournal::State state;
    } cases[] = {
        {"untouched", kOld, RollbackJournal::State::Old},
        {"finished", kNew, RollbackJournal::State::New},
        {"half written", mix(5), RollbackJournal::State::Torn},
        {"written, grown, one old byte left", kNew.first(20) + kOld.mid(20, 1) + kNew.mid(21),
         RollbackJournal::State::Torn},
        {"grown, the reserved space still zero", zeros, RollbackJournal::State::Torn},
        {"a byte of neither version", foreign, RollbackJournal::State::Other},
        {"a byte before the write changed", prefixChanged, RollbackJournal::State::Other},
        {"larger than either version", kNew + "more\n", RollbackJournal::State::Other},
        {"smaller than either version", kOld.first(kOffset + 2), RollbackJournal::State::Other},
    };
    const RollbackJournal j = journal();
    for (const auto &c : cases)
        EXPECT_EQ(j.judge(c.file), c.state) << c.name;
}

} // namespace
