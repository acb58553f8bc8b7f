// Turns the page tables into widgets.

#include "pages/PageTable.h"

#include "controls/ChoiceGroup.h"
#include "controls/DirectoryList.h"
#include "controls/DriveBox.h"
#include "controls/FixedScrollBox.h"
#include "controls/GroupBar.h"
#include "controls/HeaderBar.h"
#include "controls/ImageControl.h"
#include "controls/LimitedEdit.h"
#include "controls/MotdGrid.h"
#include "controls/ReadOnlyText.h"
#include "controls/Resources.h"
#include "controls/Tag.h"
#include "pages/Components.h"
#include "pages/GroupFrameStyle.h"
#include "pages/WindowPages.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QVariant>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>
#include <string>

namespace forge {

namespace {

// Sizes every page shares.
constexpr int LineHeight = 13; // one line of the window's font
constexpr int FieldHeight = 21;
constexpr int BoxWidth = 49; // a box of a Yes/No pair
constexpr int BoxHeight = 17;
constexpr int BarBoxTop = 1; // check boxes on a group bar
constexpr int StartWithWidth = 70;
constexpr int BrowseSize = 25;
constexpr int BrowseGlyph = 16;
constexpr int ListHeight = 97;
constexpr int DriveHeight = 19;

// Used by blocks whose grid is null. Its fieldX, captionX, yesX and labelRight are 0, so rows that
// take those places from the grid need a grid of their own.
const Grid DefaultGrid{};

// Set on a page by build() and read back by firstControl(); it stays unset on a page where nothing
// entered m_focus.
constexpr const char *FirstControlProperty = "forgeFirstControl";

QString str(const char *text)
{
    // Table texts are read as Latin-1, one byte per character, so a UTF-8 accent in a table would
    // come out as two characters. A null pointer gives an empty string.
    return QString::fromLatin1(text);
}

// What a screen reader says for a control named after a label or a title:
// its text without the blanks around it and without a closing colon.
QString spoken(const char *label)
{
    // Trimmed before the colon test so that blanks behind the colon do not hide it, and again
    // after it: " Name : " becomes "Name :", then "Name ", then "Name".
    QString text = str(label).trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

// "a b", either part trimmed as spoken() does.
QString spoken(const char *first, const char *second)
{
    return spoken(first) + QLatin1Char(' ') + spoken(second);
}

// A name within its group: "Damage" under "Rocket" is "Rocket Damage"; a
// name that holds the group, or one of its "/" alternatives, stays as it is.
QString inGroup(const QString &group, const QString &name)
{
    if (group.isEmpty())
        return name;
    // A group "Knife / Axe" splits into "Knife " and " Axe", hence the trimming below. The match
    // ignores case and takes parts of words, so "Axes carried" already counts as naming the group.
    const QStringList alternatives = group.split(QLatin1Char('/'));
    for (const QString &alternative : alternatives) {
        if (name.contains(alternative.trimmed(), Qt::CaseInsensitive))
            return name;
    }
    return group + QLatin1Char(' ') + name;
}

// A caption as it reads, without its mnemonic marks: "C&lear" is "Clear",
// "&&" a single "&".
QString withoutMnemonic(const char *caption)
{
    const QString text = str(caption);
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the mark and lets the line below copy the character after it, which is how "&&"
        // leaves one "&". A "&" at the very end marks nothing and is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

QStringList strings(std::span<const char *const> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << str(text);
    return list;
}

// Keeps a control at the top of its parent and as wide as the parent.
class TopDock : public QObject
{
public:
    // The control must already have its parent and its height. The dock is the control's child and
    // is deleted with it, so callers need not keep the pointer.
    explicit TopDock(QWidget *control)
        : QObject(control)
        , m_control(control)
    {
        control->parentWidget()->installEventFilter(this);
        // Fits once straight away, since the parent may already have its size and send no resize
        // event for a while.
        fit();
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            fit();
        // The event is only observed; returning true would keep the parent from handling its own
        // resize.
        return false;
    }

private:
    void fit()
    {
        // Replaces whatever position and width the control had, but keeps its height.
        m_control->setGeometry(0, 0, m_control->parentWidget()->width(), m_control->height());
    }

    QWidget *m_control;
};

// Of the option buttons of a choice group only one is a Tab stop: Qt makes
// it the one focused last. Choosing an item makes it the stop, so that Tab
// and Backtab enter the group on the chosen item.
void tabStopOnChoice(ChoiceGroup *group)
{
    QObject::connect(group, &ChoiceGroup::itemIndexChanged, group, [group](int index) {
        QRadioButton *chosen = group->button(index);
        // An index without a button, as when no item is chosen, leaves the present Tab stop where
        // it is.
        if (!chosen)
            return;
        for (int i = 0; i < group->count(); ++i) {
            QRadioButton *item = group->button(i);
            const Qt::FocusPolicy policy = item->focusPolicy();
            // Changes the Tab bit alone, so focusing by mouse click keeps working: Qt::StrongFocus
            // (0xB) loses the Tab bit and becomes 0xA, and gets it back when the item is chosen.
            item->setFocusPolicy(Qt::FocusPolicy(item == chosen ? policy | Qt::TabFocus : policy & ~Qt::TabFocus));
        }
    });
}

// The arrow keys move through a choice group's items in list order, round
// the ends, whatever the columns: Down and Right to the next item, Up and
// Left to the one before. As Qt does for the arrows, the item reached is
// chosen when the one left was.
class ChoiceArrows : public QObject
{
public:
    // Watches the buttons that exist now, so the group must already hold its items; one added
    // later would keep Qt's own arrow handling.
    explicit ChoiceArrows(ChoiceGroup *group)
        : QObject(group)
        , m_group(group)
    {
        for (int i = 0; i < group->count(); ++i)
            group->button(i)->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is let through because some platforms set it on ordinary arrow keys.
        // With Shift, Ctrl or Alt held the key is left to Qt.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        int step = 0;
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Right:
            step = 1;
            break;
        case Qt::Key_Up:
        case Qt::Key_Left:
            step = -1;
            break;
        default:
            return false;
        }
        const int count = m_group->count();
        int at = 0;
        // Finds the position of the button that got the key; ending at count means the event came
        // from something that is not an item of the group.
        while (at < count && m_group->button(at) != watched)
            ++at;
        if (at == count)
            return false;
        QRadioButton *from = m_group->button(at);
        // The second "+ count" is needed because % keeps the sign in C++: Up on the first of 4
        // items gives -1 % 4 = -1, then 3, the last item. Down on the last gives 4 % 4 = 0. count
        // is at least 1 here, as the button was found.
        QRadioButton *to = m_group->button(((at + step) % count + count) % count);
        // click() rather than setChecked(), so that the clicked signal goes out as it does for a
        // mouse click. If the item left was not chosen, just the focus moves.
        if (from->isChecked())
            to->click();
        to->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        // Consumes the key; otherwise the radio button would handle the arrow as well and move a
        // second time.
        return true;
    }

private:
    ChoiceGroup *m_group;
};

// Finds a picker's row by the object name of its edit field. A name that is not listed throws, so
// a mistake in a table stops the building of the page.
const DirectoryPickerEntry &pickerOf(const char *field)
{
    const auto pickers = directoryPickers();
    const auto found = std::find_if(pickers.begin(), pickers.end(), [field](const DirectoryPickerEntry &p) {
        // Compares the characters; == on the bare pointers would compare addresses, and equal
        // literals in different sources need not share one.
        return QLatin1String(p.field) == QLatin1String(field);
    });
    if (found == pickers.end())
        throw std::logic_error(std::string("no directory picker for ") + field);
    // Refers to the table's element, not to the local span, so it stays valid after the return.
    return *found;
}

// Serves for one page: m_focus is never cleared, so a second build() on the same object would
// chain the earlier page's controls into the new one and report its first control.
class PageBuilder
{
public:
    explicit PageBuilder(ComponentList &components)
        : m_components(components)
    {
    }

    QWidget *build(const PageTable &table)
    {
        // Made without a parent; the page belongs to the caller until it is put into a stack or
        // another parent.
        auto *page = add(new QWidget, table.name);
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        // Rows are placed by coordinates on the body, outside the layout. On a page without a
        // scroll box the body is the page itself, so their y counts from the page's top edge,
        // header bar included.
        QWidget *body = page;
        QWidget *header = nullptr;
        const ScrollBox &scroll = table.scroll;
        if (!scroll.name) {
            header = headerBar(table, page);
            layout->addWidget(header);
            // Takes up the spare height so that the header bar stays at the top.
            layout->addStretch(1);
        } else {
            if (!scroll.headerInside) {
                header = headerBar(table, page);
                layout->addWidget(header);
            }
            auto *box = add(new FixedScrollBox(page), scroll.name);
            box->setBorder(scroll.border);
            box->setBars(scroll.verticalBar, false);
            box->setRange(scroll.width, scroll.height);
            box->setScrollable(scroll.scrolls);
            layout->addWidget(box, 1);
            body = box->content();
            if (scroll.headerInside) {
                // Here the bar is a child of the scrolled content and in no layout, so a TopDock
                // has to keep it at full width.
                header = headerBar(table, body);
                new TopDock(header);
            }
        }

        for (const Block &block : table.blocks)
            buildBlock(table, block, body, header);

        // Links neighbours front to back: for A, B, C first A to B, then B to C. It runs after all
        // blocks are built, when the controls already share the page as their ancestor, since Qt
        // chains only widgets of one window.
        for (qsizetype i = 1; i < m_focus.size(); ++i)
            QWidget::setTabOrder(m_focus[i - 1], m_focus[i]);
        // Stored as QObject *, the exact type firstControl() asks the variant for.
        if (!m_focus.isEmpty())
            page->setProperty(FirstControlProperty, QVariant::fromValue<QObject *>(m_focus.first()));
        return page;
    }

private:
    // Names a control and registers it. The list gets the controls in the order of these calls, so
    // moving a call that creates a control changes that order. A null name leaves the object name
    // empty.
    template <typename W>
    W *add(W *control, const char *name)
    {
        if (name)
            control->setObjectName(str(name));
        m_components.add(control);
        return control;
    }

    QWidget *headerBar(const PageTable &table, QWidget *parent)
    {
        auto *bar = add(new HeaderBar(str(table.title), parent), table.header);
        bar->setFixedHeight(HeaderBar::kHeight);
        return bar;
    }

    void buildBlock(const PageTable &table, const Block &block, QWidget *body, QWidget *header)
    {
        const Grid &grid = block.grid ? *block.grid : DefaultGrid;
        // A bar names the rows below it up to the next bar or the end of its block; without the
        // reset the next block would inherit it.
        m_group.clear();
        m_bar = nullptr;
        QWidget *parent = body;
        if (block.place == Place::Header) {
            parent = header;
        } else if (block.place == Place::Group) {
            auto *group = add(new QGroupBox(str(block.title), body), block.group);
            group->setStyle(GroupFrameStyle::instance());
            group->setGeometry(block.x, block.y, block.width, block.height);
            if (block.tip)
                group->setToolTip(str(block.tip));
            // The block's rows now count their positions from the group box's corner.
            parent = group;
        }
        for (const Row &row : block.rows)
            buildRow(row, boundSettings(table, row), grid, parent);
    }

    // The label, limit, filter, default caption and choices of a control bound
    // to a setting come from the setting's row.
    void buildRow(const Row &row, const BoundSettings &bound, const Grid &grid, QWidget *parent)
    {
        const CatalogueRow *setting = bound.control;
        // A bar keeps the table's caption, because the setting bound to it belongs to the check
        // box on the bar, whose label is that box's own caption.
        const char *label = setting && row.kind != Kind::Bar ? setting->label : row.label;
        switch (row.kind) {
        case Kind::Field: {
            QLabel *rowText = rowLabel(row, label, grid, parent, row.y + grid.labelDrop);
            // A left-aligned label wider than its box moves the field and its
            // caption right, to keep their gaps.
            const int shift = rowText && row.labelX && row.labelRight ? rowText->x() + rowText->width() - row.labelRight : 0;
            auto *field = editField(row, label, parent, QRect(grid.fieldX + shift, row.y, row.width ? row.width : grid.fieldWidth, FieldHeight));
            // Either entry can be null: rowText when the row has no label, m_bar when no bar
            // stands above the row in its block.
            FixedScrollBox::setShownWith(field, {rowText, m_bar});
            field->setTypingLimit(setting->limit);
            // Fills the field up to its limit: a limit of 3 gives three blanks.
            if (!row.startsEmpty)
                field->setText(QString(setting->limit, QLatin1Char(' ')));
            if (setting->kind == ValueKind::Number)
                setBehaviour(field, Behaviour::NumericField);
            if (const QString caption = defaultCaption(*setting, row); !caption.isEmpty())
                textLabel(caption, parent, QPoint(grid.captionX + shift, row.y + grid.labelDrop));
            break;
        }
        case Kind::Pair: {
            QLabel *rowText = rowLabel(row, label, grid, parent, row.y + grid.pairLabelDrop);
            const int yesX = row.x ? row.x : grid.yesX;
            // A braced list is evaluated left to right, so the Yes box is created, registered and
            // put in the focus chain before the No box. With yesX 200 and a gap of 64 the No box
            // starts at 264.
            for (QWidget *box : {pairBox(row.name, grid.yes, row.tip, row, label, parent, yesX),
                                 pairBox(row.partner, grid.no, row.partnerTip, row, label, parent, yesX + grid.noGap)})
                FixedScrollBox::setShownWith(box, {rowText, m_bar});
            break;
        }
        case Kind::Path: {
            QLabel *pathText = textLabel(str(label), parent, QPoint(row.labelX ? row.labelX : grid.labelLeft, row.y));
            const QRect box(grid.indent, row.y + grid.underLabel, row.width, FieldHeight);
            auto *field = editField(row, label, parent, box);
            setTag(field, row.tag);
            auto *button = add(new QPushButton(parent), row.partner);
            button->setIcon(pictureIcon(QStringLiteral(":/folder.svg"), QStringLiteral(":/folder-disabled.svg"),
                                        QSize(BrowseGlyph, BrowseGlyph)));
            button->setIconSize(QSize(BrowseGlyph, BrowseGlyph));
            // Centres the taller button on the field: (25 - 21) / 2 = 2, so it starts 2 pixels
            // above the field and ends 2 below it.
            button->setGeometry(box.left() + box.width() + grid.buttonGap, box.top() - (BrowseSize - FieldHeight) / 2,
                                BrowseSize, BrowseSize);
            setTag(button, row.tag);
            setBehaviour(button, Behaviour::BrowseButton);
            // Named after the field it fills, which its object name need not be.
            button->setAccessibleName(QStringLiteral("Browse for ") + spoken(label));
            // editField() has already entered the field, so Tab goes from the field to its button.
            m_focus << button;
            for (QWidget *control : {static_cast<QWidget *>(field), static_cast<QWidget *>(button)})
                FixedScrollBox::setShownWith(control, {pathText, m_bar});
            break;
        }
        case Kind::Picker: {
            QLabel *pickerText = textLabel(str(label), parent, QPoint(row.labelX ? row.labelX : grid.labelLeft, row.y));
            const DirectoryPickerEntry &picker = pickerOf(row.name);
            // The parts stack without gaps. With the default underLabel of 15 and the label at y,
            // the field is at y + 15, the list at y + 36 and the drive box at y + 133, ending at y
            // + 152.
            const int top = row.y + grid.underLabel;
            auto *field = editField(row, label, parent, QRect(grid.indent, top, row.width, FieldHeight));
            setBehaviour(field, Behaviour::DirectoryField);
            auto *list = add(new DirectoryList(parent), picker.list);
            list->setGeometry(grid.indent, top + FieldHeight, row.listWidth, ListHeight);
            setBehaviour(list, Behaviour::DirectoryList);
            auto *drive = add(new DriveBox(parent), picker.drive);
            drive->setGeometry(grid.indent, top + FieldHeight + ListHeight, row.listWidth, DriveHeight);
            drive->setDirectoryList(list);
            list->setAccessibleName(spoken(label, "folders"));
            drive->setAccessibleName(spoken(label, "drive"));
            // The field is in the chain already, so the focus runs field, list, drive, as they
            // stand on the page.
            m_focus << list << drive;
            for (QWidget *control : {static_cast<QWidget *>(field), static_cast<QWidget *>(list), static_cast<QWidget *>(drive)})
                FixedScrollBox::setShownWith(control, {pickerText, m_bar});
            break;
        }
        case Kind::Bar: {
            m_group = spoken(row.label); // names the rows under it
            auto *bar = add(new GroupBar(str(row.label), parent), nullptr);
            m_bar = bar;
            bar->setGeometry(0, row.y, grid.barWidth, GroupBar::kHeight);
            // Must follow setGeometry(): the dock keeps the height set there and replaces the
            // grid's bar width with that of the parent.
            if (row.y == 0)
                new TopDock(bar); // the first bar is docked to the top of the content
            // The bar's boxes are spoken with the bar's caption: "Rocket Ban".
            if (bound.control)
                checkBox(row.name, bound.control->label, row.tip, bar, QRect(grid.startWithX, BarBoxTop, StartWithWidth, BoxHeight))
                    ->setAccessibleName(spoken(row.label, bound.control->label));
            // The box is a child of the bar, so its x counts from the bar's left edge. It reaches
            // to the grid's bar width: 301 - 230 = 71 pixels by default.
            if (bound.partner)
                checkBox(row.partner, bound.partner->label, row.partnerTip, bar,
                         QRect(grid.banX, BarBoxTop, grid.barWidth - grid.banX, BoxHeight))
                    ->setAccessibleName(spoken(row.label, bound.partner->label));
            break;
        }
        case Kind::Check:
            // Spoken by its own caption alone; unlike a field or a pair, it does not get the bar's
            // caption in front.
            FixedScrollBox::setShownWith(checkBox(row.name, label, row.tip, parent, QRect(row.x, row.y, row.width, row.height)),
                                         {m_bar});
            break;
        case Kind::Choice: {
            auto *group = add(new ChoiceGroup(str(label), strings(setting->choices), row.columns, parent), row.name);
            group->setStyle(GroupFrameStyle::instance());
            group->setGeometry(row.x, row.y, row.width, row.height);
            if (row.tip)
                group->setToolTip(str(row.tip));
            group->setAccessibleName(spoken(label)); // its items are spoken by their captions
            // All items enter the chain, though one at a time is meant to be the Tab stop, so that
            // the order holds whichever item is chosen.
            for (int i = 0; i < group->count(); ++i)
                m_focus << group->button(i);
            tabStopOnChoice(group);
            new ChoiceArrows(group);
            break;
        }
        case Kind::Label: {
            auto *text = add(new QLabel(str(row.label), parent), row.name);
            // Wraps only where the table gives more than one line: a height of 26 wraps, 13 does
            // not.
            text->setWordWrap(row.height > LineHeight);
            text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            text->setGeometry(row.x, row.y, row.width, row.height);
            break;
        }
        case Kind::Note: {
            // A label as wide as the table says, or as its text needs.
            auto *note = textLabel(str(row.label), parent, QPoint(row.x, row.y));
            // A width of 0 leaves the width of the text, and a width too small for the text is
            // raised to it, so the note is not cut off.
            note->resize(std::max(row.width, note->width()), LineHeight);
            break;
        }
        case Kind::Memo: {
            // Not entered in m_focus, like labels and images, so it takes no part in the focus
            // chain and cannot be the page's first control.
            auto *memo = add(new ReadOnlyText(parent), row.name);
            memo->setGeometry(row.x, row.y, row.width, row.height);
            memo->setLines(strings(row.items));
            break;
        }
        case Kind::Image: {
            auto *image = add(new ImageControl(parent), row.name);
            image->setGeometry(row.x, row.y, row.width, row.height);
            image->setSvgPicture(str(row.picture), QSize(row.pictureSize.width, row.pictureSize.height));
            break;
        }
        case Kind::MessageGrid: {
            // This name hides the Grid parameter for the rest of the case; the position comes from
            // the row alone.
            auto *grid = add(new MotdGrid(parent), row.name);
            grid->setGeometry(row.x, row.y, row.width, row.height);
            grid->setAccessibleName(QStringLiteral("Message of the day lines"));
            m_focus << grid;
            break;
        }
        case Kind::Button: {
            auto *button = add(new QPushButton(str(row.caption), parent), row.name);
            button->setGeometry(row.x, row.y, row.width, row.height);
            button->setAccessibleName(withoutMnemonic(row.caption));
            m_focus << button;
            break;
        }
        }
    }

    // A one-line label, as wide as its text, with its top left at `at`.
    QLabel *textLabel(const QString &text, QWidget *parent, QPoint at)
    {
        auto *label = add(new QLabel(text, parent), nullptr);
        label->setGeometry(QRect(at, QSize(label->sizeHint().width(), LineHeight)));
        return label;
    }

    // The row label: left-aligned where the row says, else right-aligned to
    // the grid's label edge.
    QLabel *rowLabel(const Row &row, const char *text, const Grid &grid, QWidget *parent, int top)
    {
        // A row without a label gets no widget, so callers must expect null.
        if (!text)
            return nullptr;
        auto *label = textLabel(str(text), parent, QPoint(row.labelX, top));
        // The box may grow past labelRight to hold its text; the Field case measures that excess
        // to shift the field.
        if (row.labelX && row.labelRight)
            label->resize(std::max(row.labelRight - row.labelX, label->width()), LineHeight);
        if (!row.labelX) {
            const int right = row.labelRight ? row.labelRight : grid.labelRight;
            // The right edge is fixed and a longer text grows to the left: with the edge at 120, a
            // label 50 wide starts at 70 and one 60 wide at 60.
            label->move(right - label->width(), top);
        }
        if (row.labelTip)
            label->setToolTip(str(row.labelTip));
        return label;
    }

    LimitedEdit *editField(const Row &row, const char *label, QWidget *parent, const QRect &box)
    {
        auto *field = add(new LimitedEdit(parent), row.name);
        field->setGeometry(box);
        // A name given in the row wins and is used as it stands, without the group. Otherwise
        // m_group must already hold the bar above, which is why rows are built in table order.
        field->setAccessibleName(row.spoken ? str(row.spoken) : inGroup(m_group, spoken(label)));
        if (row.tip)
            field->setToolTip(str(row.tip));
        m_focus << field;
        return field;
    }

    // A box of a Yes/No pair, spoken as its row label and its caption.
    QCheckBox *pairBox(const char *name, const char *caption, const char *tip, const Row &row, const char *label,
                       QWidget *parent, int x)
    {
        auto *box = checkBox(name, caption, tip, parent, QRect(x, row.y, BoxWidth, BoxHeight));
        // Replaces the name checkBox() gave, which was the bare "Yes" or "No": under "Rocket" the
        // label "Damage:" makes "Rocket Damage Yes".
        box->setAccessibleName(inGroup(m_group, spoken(label, caption)));
        setTag(box, row.tag);
        setBehaviour(box, Behaviour::PairBox);
        return box;
    }

    // Enters the box in the focus chain itself, so callers must not add it again. The accessible
    // name set here is a default that pairs and bars overwrite.
    QCheckBox *checkBox(const char *name, const char *caption, const char *tip, QWidget *parent, const QRect &box)
    {
        auto *check = add(new QCheckBox(str(caption), parent), name);
        check->setGeometry(box);
        check->setAccessibleName(withoutMnemonic(caption));
        if (tip)
            check->setToolTip(str(tip));
        m_focus << check;
        return check;
    }

    // Held by reference; the list must outlive the builder.
    ComponentList &m_components;
    // Controls in the order Tab visits them, which is the order they were created in.
    QList<QWidget *> m_focus;
    QString m_group; // caption of the group bar over the rows being built
    QWidget *m_bar = nullptr; // ... and the bar
};

} // namespace

// A fresh builder for each page keeps focus chains and group names apart. The page returned has no
// parent yet.
QWidget *buildPage(const PageTable &table, ComponentList &components)
{
    return PageBuilder(components).build(table);
}

// Gives null for a page without the property, since an empty variant yields a null pointer. The
// control is a descendant of the page and is deleted with it.
QWidget *firstControl(const QWidget *page)
{
    return qobject_cast<QWidget *>(page->property(FirstControlProperty).value<QObject *>());
}

int pageCount()
{
    return int(pageTables().size());
}

// Both ends are included, and a last beyond the final page is cut off, so the pages can be built
// in portions: 0 to 0, then 1 to 8. Portions must follow page order for a page's index in the
// stack to match its place in the tables. first must not be negative, as it is used as an index.
void buildPages(QStackedWidget *pageControl, ComponentList &components, int first, int last)
{
    // The stack becomes the page's parent and so its owner.
    for (int i = first; i <= last && i < pageCount(); ++i)
        pageControl->addWidget(buildPage(*pageTables()[size_t(i)], components));
}

void buildPages(QStackedWidget *pageControl, ComponentList &components)
{
    // With no tables this asks for 0 to -1, and the loop does nothing.
    buildPages(pageControl, components, 0, pageCount() - 1);
}

} // namespace forge
