#pragma once

#include <span>

namespace forge {

// How a value of Config.txt is bound to its control.
enum class ValueKind {
    Text,           // edit field; text to and from the file unchanged
    Path,           // edit field; read through normalizePath
    FlagOnIf1,      // check box; checked exactly when the value is "1"
    FlagOnUnless0,  // check box; checked unless the value is "0"
    PairYesIf1,     // Yes/No pair; Yes exactly when the value is "1"
    PairYesUnless0, // Yes/No pair; Yes unless the value is "0"
    Index,          // choice group; the chosen item's position from 0, -1 for none
};

// One key of Config.txt and the control bound to it. For a pair, `control` is
// the Yes box and `partner` the No box; otherwise `partner` is null.
struct CatalogueRow
{
    const char *section;
    const char *key;
    const char *control;
    const char *partner;
    ValueKind kind;
};

// The message of the day: keys Line1 to Line16 of this section, bound to rows
// 1 to 16 of the message grid. They are read and written before the catalogue.
inline constexpr const char *MotdSection = "MOTD";
inline constexpr int MotdLineCount = 16;

// Every other key, in the order in which they are loaded and saved. The order
// is part of the file format: within a section, new keys are added in this
// order.
std::span<const CatalogueRow> catalogue();

bool isPair(ValueKind kind);

} // namespace forge
