// The navigation strip: nine page icons with their captions, and the arrow
// that marks the icon clicked last.

#include "pages/PageTable.h"
#include "pages/WindowPages.h"

#include "controls/FixedScrollBox.h"
#include "controls/ImageControl.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVariant>
#include <array>

namespace forge {

namespace {

struct Box
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// One icon: what a click on it shows, where it stands in the strip's content
// and the caption under it. The runs of blanks in a caption are part of it:
// they decide where its lines break and how far they are indented.
struct StripRow
{
    NavEntry nav;
    Box box;
    const char *picture;
    Size pictureSize;
    const char *caption;
    Box captionBox; // two lines high, but for "Main"
};

constexpr StripRow Strip[] = {
    {.nav = {.icon = "ImageMain", .tooltip = "Main Screen", .page = "TabSheetIntro", .scrollBox = nullptr},
     .box = {8, 0, 81, 81}, .picture = ":/nav-main.svg", .pictureSize = {69, 69},
     .caption = "Main", .captionBox = {37, 72, 23, 13}},
    {.nav = {.icon = "ImageMOTD", .tooltip = "Message of the day", .page = "TabSheetMOTD", .scrollBox = nullptr},
     .box = {8, 83, 81, 81}, .picture = ":/nav-motd.svg", .pictureSize = {81, 81},
     .caption = "Message of    the day", .captionBox = {21, 146, 55, 26}},
    {.nav = {.icon = "ImageServerSettings", .tooltip = "Server Settings", .page = "TabSheetServerSettings", .scrollBox = nullptr},
     .box = {8, 171, 81, 81}, .picture = ":/nav-server.svg", .pictureSize = {64, 64},
     .caption = " Server   Settings", .captionBox = {27, 225, 43, 26}},
    {.nav = {.icon = "ImageWeaponSettings", .tooltip = "Weapon Settings", .page = "TabSheetWeaponSettings", .scrollBox = "ScrollBoxWeapons"},
     .box = {8, 251, 81, 81}, .picture = ":/nav-weapons.svg", .pictureSize = {75, 64},
     .caption = "Weapon    Settings", .captionBox = {25, 315, 47, 26}},
    {.nav = {.icon = "ImageEquipment", .tooltip = "Equipment Settings", .page = "TabSheetEquipment", .scrollBox = "ScrollBoxEquipment"},
     .box = {8, 336, 81, 93}, .picture = ":/nav-equipment.svg", .pictureSize = {71, 71},
     .caption = "Equipment   Settings", .captionBox = {23, 414, 50, 26}},
    {.nav = {.icon = "ImageAmmo", .tooltip = "Ammunition Settings", .page = "TabSheetAmmo", .scrollBox = "ScrollBoxAmmo"},
     .box = {8, 443, 81, 81}, .picture = ":/nav-ammo.svg", .pictureSize = {76, 76},
     .caption = "Ammunition   Settings", .captionBox = {21, 494, 54, 26}},
    {.nav = {.icon = "ImageMiscSettings", .tooltip = "Misc Settings", .page = "TabSheetMiscSettings", .scrollBox = "ScrollBoxMisc"},
     .box = {8, 536, 81, 69}, .picture = ":/nav-misc.svg", .pictureSize = {81, 81},
     .caption = "  Misc Settings", .captionBox = {31, 584, 38, 26}},
    {.nav = {.icon = "ImageEnvironment", .tooltip = "Environmental Settings", .page = "TabSheetEnvironment", .scrollBox = nullptr},
     .box = {8, 610, 81, 93}, .picture = ":/nav-environment.svg", .pictureSize = {61, 61},
     .caption = "Environmental     Settings", .captionBox = {16, 689, 67, 26}},
    {.nav = {.icon = "ImageFileSettings", .tooltip = "Misc File Settings", .page = "TabSheetFileSettings", .scrollBox = "ScrollBoxFile"},
     .box = {11, 720, 81, 81}, .picture = ":/nav-files.svg", .pictureSize = {64, 64},
     .caption = "Misc. File Locations", .captionBox = {24, 787, 47, 26}},
};

constexpr const char *CaptionProperty = "forgeCaption"; // on an icon: the caption under it

// Marks the icon clicked last; a click moves it, nothing else does.
constexpr Box Arrow{96, 40, 17, 17};

constexpr auto NavEntries = [] {
    std::array<NavEntry, std::size(Strip)> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = Strip[i].nav;
    return entries;
}();

QRect rect(const Box &box)
{
    return QRect(box.left, box.top, box.width, box.height);
}

// The box text takes, wrapped at words to width.
QRect wrappedText(const QFontMetrics &metrics, const QString &text, int width)
{
    return metrics.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, text);
}

// The caption's box, widened about its middle just enough for the caption to
// keep its lines where a word of it is wider in the window's font than in the
// box the strip was drawn for; lineHeight is that of one line of it.
QRect captionRect(const StripRow &row, const QFontMetrics &metrics, int lineHeight)
{
    const QString caption = QString::fromLatin1(row.caption);
    const int lines = row.captionBox.height > lineHeight ? 2 : 1;
    int width = row.captionBox.width;
    while (width < 2 * row.captionBox.width) {
        const QRect text = wrappedText(metrics, caption, width);
        if (text.width() <= width && text.height() <= lines * lineHeight)
            break;
        ++width;
    }
    const int grown = width - row.captionBox.width;
    return QRect(row.captionBox.left - grown / 2, row.captionBox.top, width, row.captionBox.height);
}

} // namespace

std::span<const NavEntry> navEntries()
{
    return NavEntries;
}

void buildNavigationStrip(FixedScrollBox *scrollBoxMain, ComponentList &components)
{
    QWidget *content = scrollBoxMain->content();
    makeStripTabList(content);
    QList<ImageControl *> icons;
    int lineHeight = 0; // of a caption, in the captions' font
    for (const StripRow &row : Strip) {
        auto *icon = new ImageControl(content);
        makeStripTab(icon, int(icons.size()));
        icon->setObjectName(QString::fromLatin1(row.nav.icon));
        icon->setGeometry(rect(row.box));
        icon->setSvgPicture(QString::fromLatin1(row.picture), QSize(row.pictureSize.width, row.pictureSize.height));
        icon->setToolTip(QString::fromLatin1(row.nav.tooltip));
        icon->setAccessibleName(QString::fromLatin1(row.nav.tooltip));
        setBehaviour(icon, Behaviour::NavIcon);
        components.add(icon);
        icons << icon;

        auto *caption = new QLabel(QString::fromLatin1(row.caption), content);
        caption->setWordWrap(true);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const QFontMetrics metrics = caption->fontMetrics();
        if (!lineHeight)
            lineHeight = wrappedText(metrics, QStringLiteral("X"), 1000).height();
        caption->setGeometry(captionRect(row, metrics, lineHeight));
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        components.add(caption);
        icon->setProperty(CaptionProperty, QVariant::fromValue<QObject *>(caption));
    }

    auto *arrow = new ImageControl(content);
    arrow->setObjectName(QStringLiteral("ImageArrow"));
    arrow->setGeometry(rect(Arrow));
    arrow->setSvgPicture(QStringLiteral(":/arrow.svg"), QSize(Arrow.width, Arrow.height));
    components.add(arrow);

    // Where an icon and a caption overlap, the icon is drawn on top and takes
    // the click.
    for (ImageControl *icon : icons)
        icon->raise();
}

void showStripIcon(FixedScrollBox *scrollBoxMain, QWidget *icon)
{
    QRect area = icon->geometry();
    if (auto *caption = qobject_cast<QWidget *>(icon->property(CaptionProperty).value<QObject *>()))
        area |= caption->geometry();
    scrollBoxMain->showArea(area);
}

} // namespace forge
