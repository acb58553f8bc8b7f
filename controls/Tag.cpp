/*
 * Stores the tag as a property of the object; a null object reads as 0 and ignores writes.
 */
#include "Tag.h"

#include <QObject>
#include <QVariant>

namespace forge {

namespace {
constexpr const char *kTagProperty = "Tag";
}

int tagOf(const QObject *object)
{
    return object ? object->property(kTagProperty).toInt() : 0;
}

void setTag(QObject *object, int tag)
{
    if (object)
        object->setProperty(kTagProperty, tag);
}

} // namespace forge
