#pragma once

#include "settings/Catalogue.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace forge::cli {

// What kind of control a setting has in the window, and so what it takes.
enum class SettingKind {
    Number, // edit field taking digits and "." only
    Text,   // edit field taking any character (a message line too)
    Path,   // file or folder location, normalised as on load
    YesNo,  // a pair of boxes, one of them checked
    Check,  // a single check box
    Choice, // one item of a choice group
};

// The name of a kind as the command line prints it.
QString kindName(SettingKind kind);

// One of the settings Config.txt holds, as the window shows it: what the
// setting is (key, kind, label, typing limit, default, choices) from its row
// in the catalogue, where it stands (page, group, a pair's captions) from the
// page tables.
struct Setting
{
    QString name;       // "Section.Key"
    QByteArray section;
    QByteArray key;
    QString page;       // the page's title
    QString group;      // the bar or group box it stands under, if any
    bool underBar = false; // the group is a bar, whose rows' labels repeat on other bars
    QString label;      // as the window shows it, without a closing colon
    SettingKind kind = SettingKind::Text;
    int limit = 0;        // most characters an operator can type; 0 for no limit
    QString defaultValue; // the documented default, shown beside the field; empty when none
    QStringList choices;  // a choice group's items
    QString yes, no;      // a pair's captions
    const CatalogueRow *row = nullptr; // null for a message line
    int motdRow = 0;                   // 1 to MotdLineCount for a message line

    // The label with the group before it where the label alone does not say
    // which setting it is: "Bullets: Start Ammo Quantity".
    QString fullLabel() const;
};

// Every setting, in the order of the window's pages and of the rows on them.
const QList<Setting> &settings();

// The setting called `name` ("Section.Key", any letter case), or null.
const Setting *findSetting(const QString &name);

// The number of items of each choice group, by control name.
QHash<QString, int> choiceCounts();

} // namespace forge::cli
