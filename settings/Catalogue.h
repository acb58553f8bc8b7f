#pragma once

#include <QString>
#include <QStringView>
#include <span>

namespace forge {

// How a value of Config.txt is bound to its control.
enum class ValueKind {
    Text,           // edit field taking any character; text to and from the file unchanged
    Number,         // edit field taking the digits 0 to 9 and "." only; text to and from the file unchanged
    Path,           // edit field; read through normalizePath
    FlagOnIf1,      // check box; checked exactly when the value is "1"
    FlagOnUnless0,  // check box; checked unless the value is "0"
    PairYesIf1,     // Yes/No pair; Yes exactly when the value is "1"
    PairYesUnless0, // Yes/No pair; Yes unless the value is "0"
    Index,          // choice group; the chosen item's position from 0, -1 for none
};

// The window's pages, in the order of its icon strip.
enum class PageId { Main, Motd, Server, Weapons, Equipment, Ammo, Misc, Environment, File };

// One setting of Config.txt: its key, the control bound to it and what the
// operator sees of it. For a pair, `control` is the Yes box and `partner` the
// No box; otherwise `partner` is null. A message line's control is the
// message grid, and `line` its row there.
//
// This is the only description of a setting: the page tables place the
// control and refer to the row by the control's name; the window's typing
// filter and limit, the labels, the default captions, the choices and the
// command line all come from here.
struct CatalogueRow
{
    const char *section;
    const char *key;
    const char *control;
    const char *partner;
    ValueKind kind;
    PageId page;
    const char *label;                      // as the window shows it: a field's or pair's row label, a
                                            // box's caption, a choice group's title
    int limit = 0;                          // most characters an operator can type; 0 for no limit
    const char *defaultValue = nullptr;     // the documented default, shown beside the field; null for none
    std::span<const char *const> choices{}; // a choice group's items, in order
    int line = 0;                           // a message line's row, 1 to MotdLineCount; 0 otherwise
};

// The message of the day: keys Line1 to Line16 of this section, bound to rows
// 1 to 16 of the message grid. They are read and written before the catalogue.
inline constexpr const char *MotdSection = "MOTD";
inline constexpr int MotdLineCount = 16;

// Every setting but the message lines, in the order in which they are loaded
// and saved. The order is part of the file format: within a section, new keys
// are added in this order.
std::span<const CatalogueRow> catalogue();

// All settings: the message lines 1 to 16, then catalogue().
std::span<const CatalogueRow> settingRows();

// The setting called `name` ("Section.Key", in any letter case), or null.
const CatalogueRow *findRow(QStringView name);

// The setting whose control (either box of a pair) is called `control`, or
// null. The message grid, holding 16 settings, is none.
const CatalogueRow *rowOfControl(QStringView control);

// "Section.Key".
QString settingName(const CatalogueRow &row);

bool isPair(ValueKind kind);

// An edit field's kinds: Text, Number and Path.
bool isField(ValueKind kind);

} // namespace forge
