// The Main page (where Config.txt lives, the about text) and the
// Message-of-the-day page (the sixteen lines and the rules for them).

#include "pages/PageTable.h"

namespace forge {

namespace {

using enum Kind;

// The location field 14 px below its label, the browse button 1 px right of it.
constexpr Grid MainGrid{
    .labelLeft = 8,
    .indent = 17,
    .underLabel = 14,
    .buttonGap = 1,
};

// The blanks at the start of a line and the empty lines are part of the text.
constexpr const char *AboutLines[] = {
    "  Forgebench (for Ravelin* v3.2)  ",
    "  Version 0.9.4.0  (Beta)",
    "",
    "  Edits Config.txt of the Ravelin",
    "  server modification. Pick the file",
    "  with the folder button above, edit",
    "  the pages of the icon strip, then",
    "  press Save and Exit.",
    "",
    "",
};

// The first row names the path field and, as its partner, the browse button; both share tag 1, by
// which the button finds the field it fills. It may carry a label only while no setting is bound
// to the field. The other kinds here are never looked up among the settings, so their texts,
// pictures and lines stand in the table itself.
constexpr Row MainRows[] = {
    {.label = "Config.txt Location:", .name = "EditConfigDir", .partner = "BitBtnConfigLoc", .kind = Path, .tag = 1, .y = 37, .width = 259},
    {.name = "Image1", .kind = Image, .y = 86, .x = 8, .width = 297, .height = 137, .picture = ":/banner.svg", .pictureSize = {200, 150}},
    {.name = "Memo1", .kind = Memo, .y = 240, .x = 0, .width = 209, .height = 116, .items = AboutLines},
    {.name = "Image2", .kind = Image, .y = 240, .x = 236, .width = 49, .height = 49, .picture = ":/logo.svg", .pictureSize = {30, 31}},
    {.label = "Ravelin settings", .kind = Label, .y = 296, .x = 232, .width = 56, .height = 26},
};

constexpr Block MainBlocks[] = {
    {.grid = &MainGrid, .rows = MainRows},
};

// There is no scroll box, in step with the null scrollBox of this page's entry in the navigation
// strip.
constexpr PageTable Main{
    .page = PageId::Main,
    .name = "TabSheetIntro",
    .header = "PanelIntro",
    .title = "Forgebench",
    .blocks = MainBlocks,
};

// This is text to read and no more: changing a number here changes no limit.
constexpr const char *RulesLines[] = {
    " Message can be at MOST 16 lines, 26 chars wide per line.",
    " All lines become centered.",
    "",
    " To change color to green place a * in front of the word.",
    "   Example:",
    "            This is the message of the day",
    "            *this is green text",
    "            this is normal text",
    "",
    " To indicate a BLANK line, just leave it blank, simple enough.",
    "",
};

// The grid lies in the group box's frame, at (15, 64) on the page.
constexpr Row MessageRows[] = {
    {.name = "StringGridMOTD", .kind = MessageGrid, .y = 16, .x = 7, .width = 283, .height = 114},
    {.name = "ButtonMOTDClear", .kind = Button, .caption = "C&lear", .y = 133, .x = 216, .width = 75, .height = 25},
};

// This y counts from the page, not from the group box above, which ends at 48 + 164 = 212 and so
// leaves 12 px free.
constexpr Row RulesRows[] = {
    {.name = "Memo2", .kind = Memo, .y = 224, .x = 8, .width = 297, .height = 137, .items = RulesLines},
};

// Rows of a group count from the box's corner: the grid at (7, 16) in a box at (8, 48) gives (15,
// 64) on the page. Neither block names a grid, since all of their rows bring their own place and
// size.
constexpr Block MotdBlocks[] = {
    {.place = Place::Group, .group = "GroupBox1", .title = " Message of the Day ", .x = 8, .y = 48, .width = 297, .height = 164, .rows = MessageRows},
    {.rows = RulesRows},
};

constexpr PageTable Motd{
    .page = PageId::Motd,
    .name = "TabSheetMOTD",
    .header = "PanelMOTD",
    .title = "Message of the Day",
    .blocks = MotdBlocks,
};

} // namespace

// The address stays the same on every call, as the table is a constant of this file.
const PageTable &mainPage()
{
    return Main;
}

const PageTable &motdPage()
{
    return Motd;
}

} // namespace forge
