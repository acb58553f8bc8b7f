/*
 * Checks that an integer can be attached to any QObject, with zero as the answer for an object
 * that has none and for a null pointer.
 */
#include "controls/Tag.h"

#include <QLineEdit>
#include <QObject>
#include <gtest/gtest.h>

namespace {

TEST(TagTest, AnyControlCarriesAnIntegerThatDefaultsToZero)
{
    QLineEdit edit;
    QObject plain;
    EXPECT_EQ(forge::tagOf(&edit), 0);
    EXPECT_EQ(forge::tagOf(&plain), 0);
    EXPECT_EQ(forge::tagOf(nullptr), 0);

    forge::setTag(&edit, 42);
    forge::setTag(&plain, -7);
    forge::setTag(nullptr, 3); // ignored
    EXPECT_EQ(forge::tagOf(&edit), 42);
    EXPECT_EQ(forge::tagOf(&plain), -7);
    EXPECT_EQ(edit.property("Tag").toInt(), 42) << "reachable by property name";

    // Zero, once set, reads like a tag never set.
    forge::setTag(&edit, 0);
    EXPECT_EQ(forge::tagOf(&edit), 0);
}

} // namespace
