#pragma once

#include "settings/Catalogue.h"

#include <span>

class QWidget;

namespace forge {

class ComponentList;

// The pages are written as tables: one row per line of controls, in the order
// in which the keyboard focus visits them, grouped in blocks that share a
// container and a regular geometry. One builder (PageBuilder.cpp) turns the
// tables into widgets. All positions are in pixels at the window's designed
// size, relative to the row's container.
//
// The tables hold geometry and presentation only. A control bound to a
// setting is named by its control name, and everything the settings say of it
// (its label or caption, typing limit and filter, default, choices) comes
// from the setting's row in the catalogue (settings/Catalogue.h); a table
// row of such a control states none of it.

// What a row puts on the page, and the shared behaviour its controls take.
enum class Kind {
    Field,       // label, field `name` with its setting's typing limit, the digit filter
                 // (NumericField) for a Number, the default caption "(default 650)" when the
                 // setting has a default
    Pair,        // label, Yes/No pair: check boxes `name` (Yes) and `partner` (No), PairBox, both with `tag`
    Path,        // label on a line of its own; under it the path field `name` and against its right
                 // end the browse button `partner` (BrowseButton), both with `tag`. The field of
                 // a setting takes its label from the setting; another one (the location of
                 // Config.txt) is labelled `label`
    Picker,      // label on a line of its own; under it the edit field `name` (DirectoryField), its
                 // directory list (DirectoryList) and its drive box, as directoryPickers() names them
    Bar,         // grey group bar captioned `label`, with its "Start With" box `name` and its "Ban"
                 // box `partner`; either may be absent. A bar at the top of a scroll box's content
                 // is docked there and as wide as the content
    Check,       // single check box `name`
    Choice,      // choice group `name`, holding its setting's choices in `columns`
    Label,       // a plain label `label`
    Note,        // one line of read-only text `label`
    Memo,        // read-only text box `name` holding `items` as its lines
    Image,       // image box `name` showing `picture` unscaled, centred, at `pictureSize`
    MessageGrid, // the message-of-the-day grid `name`
    Button,      // push button `name` captioned `caption`
};

struct Size
{
    int width = 0;
    int height = 0;
};

// One row. The fields follow the columns of the page tables; a row sets only
// those that apply to it.
struct Row
{
    const char *label = nullptr;      // a bar's caption; the text of a label or note; the label of a
                                      // path field bound to no setting
    const char *name = nullptr;       // the row's (first) control
    const char *partner = nullptr;    // a pair's No box, a bar's "Ban" box, a path field's browse button
    Kind kind = Kind::Field;
    const char *defaultNote = nullptr; // words after the default in the default caption: "(default 4, max 10)"
    const char *caption = nullptr;    // a button's caption
    const char *tip = nullptr;        // tooltip of `name`
    const char *partnerTip = nullptr; // tooltip of `partner`
    const char *labelTip = nullptr;   // tooltip of the row label
    const char *spoken = nullptr;     // accessible name of a field, where its label and group say too little
    int tag = 0;                      // Tag of `name` and `partner`
    int y = 0;                        // top: of the field, of the pair, of a bar; of the label of a path or picker
    int x = 0;                        // left, where the row does not take it from the grid
    int width = 0;                    // where the row does not take it from the grid
    int height = 0;
    int labelX = 0;                   // left of a left-aligned row label (0: right-aligned to the grid's edge)
    int labelRight = 0;               // right edge of a right-aligned label, where it differs from the grid's;
                                      // with labelX, the right edge of a left-aligned label's box
    int listWidth = 0;                // picker: width of the directory list and of the drive box
    bool startsEmpty = false;         // the field starts empty instead of filled with its typing limit's
                                      // number of blanks
    std::span<const char *const> items = {}; // a read-only text box's lines
    int columns = 1;
    const char *picture = nullptr;
    Size pictureSize = {};
};

// Accessible names: a field is named after its row label, a box of a pair
// after the label and its caption, each with the caption of the group bar
// above it unless the label names the group already ("Damage" under
// "Rocket" is "Rocket Damage"). A group box is a group of its own to
// assistive tools and adds nothing to the names.

// The regular geometry of a block of rows, stated once.
struct Grid
{
    int labelLeft = 8;       // labels on a line of their own, and the left of left-aligned row labels
    int labelRight = 0;      // right-aligned row labels end here
    int labelDrop = 4;       // a row label and default caption stand this far below their field's top
    int pairLabelDrop = 0;   // ... and this far below their pair's top
    int fieldX = 0;
    int fieldWidth = 74;
    int captionX = 0;        // default captions
    int yesX = 0;            // a pair's Yes box ...
    int noGap = 64;          // ... and its No box this far to the right
    const char *yes = "Yes"; // pair captions
    const char *no = "No";
    int indent = 16;         // path and picker fields ...
    int underLabel = 15;     // ... this far below the top of their label
    int buttonGap = 0;       // browse button this far right of its field's end
    int barWidth = 301;      // group bars ...
    int startWithX = 150;    // ... with their "Start With" box ...
    int banX = 230;          // ... and their "Ban" box, reaching to the bar's end
};

// Where a block's rows stand.
enum class Place {
    Body,   // on the page, or in its scroll box's content when it has one
    Header, // on the header bar
    Group,  // in a group box standing on the body
};

struct Block
{
    Place place = Place::Body;
    const char *group = nullptr; // Group: the group box's object name, caption, tooltip and box
    const char *title = nullptr;
    const char *tip = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    const Grid *grid = nullptr;
    std::span<const Row> rows = {};
};

// A page's scroll box, filling the page below its header bar.
struct ScrollBox
{
    const char *name = nullptr; // null: the page has none
    bool border = false;        // standard sunken border
    bool verticalBar = true;
    bool scrolls = true;        // false: a box that never scrolls, whatever its size
    int width = 0;              // horizontal scroll range, 0 for none
    int height = 0;             // vertical scroll range
    bool headerInside = false;  // the header bar lies in the box's content instead of above it
};

struct PageTable
{
    PageId page = PageId::Main;
    const char *name = nullptr;   // the page
    const char *header = nullptr; // its header bar ...
    const char *title = nullptr;  // ... and the title on it
    ScrollBox scroll = {};
    std::span<const Block> blocks = {};
};

// One directory picker: its edit field (bound to Config.txt), the directory
// list under it and the drive box under that, by object name.
struct DirectoryPickerEntry
{
    const char *field;
    const char *list;
    const char *drive;
};

// The three pickers: ban list (Server page), high score and frag logging
// directories (File page).
std::span<const DirectoryPickerEntry> directoryPickers();

// The settings a row's controls are bound to: `control` for `name` (a pair's
// row for both its boxes), `partner` for the "Ban" box of a bar; null where
// the row binds none. The message grid is bound to the 16 message lines and
// gives null here. Throws std::logic_error where the table and the settings
// disagree: a control that needs a setting and has none, a setting of another
// page or of a kind the row cannot show, a pair whose boxes are not its
// setting's, a label or caption stated in the table for a control whose
// setting gives it.
struct BoundSettings
{
    const CatalogueRow *control = nullptr;
    const CatalogueRow *partner = nullptr;
};
BoundSettings boundSettings(const PageTable &table, const Row &row);

// The default caption of a field: "(default 650)", "(default 4, max 10)";
// empty when the setting has no default.
QString defaultCaption(const CatalogueRow &setting, const Row &row);

// The tables, in page order.
std::span<const PageTable *const> pageTables();
const PageTable &mainPage();
const PageTable &motdPage();
const PageTable &serverPage();
const PageTable &weaponsPage();
const PageTable &equipmentPage();
const PageTable &ammoPage();
const PageTable &miscPage();
const PageTable &environmentPage();
const PageTable &filePage();

// Builds one page from its table as a child of `pageControl`'s page area,
// registering every control in creation order, and chains the keyboard focus
// through its controls in row order.
QWidget *buildPage(const PageTable &table, ComponentList &components);

} // namespace forge
