// The Server page (name banning, client log, client rate, chase cam score) and
// the File page (data file locations, high score and frag log directories).

#include "pages/PageTable.h"

namespace forge {

namespace {

using enum Kind;

// Labels start at x 8, each pair just right of its label's end. Path and
// picker fields at x 16, 15 px below the top of their label; browse buttons
// against the field's right end. "Max. Client Rate" starts at x 8 and its box
// ends 7 px left of its field, whose default caption starts 7 px right of it.
constexpr Grid ServerGrid{
    .labelLeft = 8,
    .labelRight = 89,
    .labelDrop = 4,
    .pairLabelDrop = 1,
    .fieldX = 96,
    .captionX = 177,
    .noGap = 64,
    .yes = "True",
    .no = "False",
    .indent = 16,
    .underLabel = 15,
};

// The header bar stands in the box's content, rows 0 to 33; the last row ends
// at 364.
constexpr Row ServerRows[] = {
    {.name = "rbNameBanningYes", .partner = "rbNameBanningNo", .kind = Pair, .tip = "Enable Name Banning. (default)", .partnerTip = "Disable Name Banning.", .tag = 10, .y = 41, .x = 86, .labelX = 8},
    {.name = "rbMatchFullNameYes", .partner = "rbMatchFullNameNo", .kind = Pair, .tip = "Match full names when name banning.", .partnerTip = "Match partial names when name banning.", .tag = 20, .y = 62, .x = 108, .labelX = 20},
    {.name = "EditBanListDir", .kind = Picker, .y = 86, .width = 252, .listWidth = 250},
    {.name = "mbClientLogYes", .partner = "mbClientLogNo", .kind = Pair, .tag = 30, .y = 246, .x = 62, .labelX = 8},
    {.name = "EditClientLogDir", .partner = "BitBtnObitsLoc", .kind = Path, .tag = 2, .y = 270, .width = 237},
    {.name = "meClientRate", .kind = Field, .y = 315, .labelX = 8, .labelRight = 89},
    {.name = "rbKeepChaseScoreTrue", .partner = "rbKeepChaseScoreFalse", .kind = Pair, .tip = "Enable chase cam ability.", .partnerTip = "Disable chase cam ability.", .tag = 40, .y = 347, .x = 156, .labelX = 8},
};

constexpr Block ServerBlocks[] = {
    {.grid = &ServerGrid, .rows = ServerRows},
};

// The box fills the page and never scrolls; its content is as high as the page
// at its designed size.
constexpr PageTable Server{
    .page = PageId::Server,
    .name = "TabSheetServerSettings",
    .header = "Panel3",
    .title = "Server Settings",
    .scroll = {.name = "ScrollBox2", .border = false, .verticalBar = false, .scrolls = false, .height = 372, .headerInside = true},
    .blocks = ServerBlocks,
};

// As on the Server page, with path and picker fields at x 17.
constexpr Grid FileGrid{
    .labelLeft = 8,
    .pairLabelDrop = 1,
    .noGap = 64,
    .yes = "True",
    .no = "False",
    .indent = 17,
    .underLabel = 15,
};

constexpr Row FileRows[] = {
    {.name = "EditModelGenDir", .partner = "BitBtnModelGenLoc", .kind = Path, .tag = 3, .y = 8, .width = 249},
    {.name = "EditOrbitsDir", .partner = "BitBtnClientLogLoc", .kind = Path, .tag = 4, .y = 52, .width = 249},
    {.name = "EditHighScoreLoc", .kind = Picker, .tip = "Location of high score directory.", .y = 96, .width = 250, .listWidth = 250},
    {.name = "EditFragLogDir", .kind = Picker, .y = 256, .width = 260, .listWidth = 260},
    {.name = "rbEnableQWStyleLoggingTrue", .partner = "rbEnableQWStyleLoggingFalse", .kind = Pair, .tip = "Enable Quake World style logging.", .partnerTip = "Disable Quake World style logging.", .tag = 140, .y = 418, .x = 147, .labelX = 8},
};

constexpr Block FileBlocks[] = {
    {.grid = &FileGrid, .rows = FileRows},
};

constexpr PageTable File{
    .page = PageId::File,
    .name = "TabSheetFileSettings",
    .header = "Panel2",
    .title = "Misc. File Locations",
    .scroll = {.name = "ScrollBoxFile", .border = true, .height = 470},
    .blocks = FileBlocks,
};

// The pickers' three parts, by the name of their edit field.
constexpr DirectoryPickerEntry Pickers[] = {
    {.field = "EditBanListDir", .list = "DirectoryListBoxBanLoc", .drive = "DriveComboBox2"},
    {.field = "EditHighScoreLoc", .list = "DirectoryListBoxHighScoreDir", .drive = "DriveComboBoxHighScoreDir"},
    {.field = "EditFragLogDir", .list = "DirectoryListBoxFragLoc", .drive = "DriveComboBox1"},
};

} // namespace

const PageTable &serverPage()
{
    return Server;
}

const PageTable &filePage()
{
    return File;
}

std::span<const DirectoryPickerEntry> directoryPickers()
{
    return Pickers;
}

} // namespace forge
