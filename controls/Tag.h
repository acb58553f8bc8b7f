#pragma once

class QObject;

namespace forge {

// An integer carried by any control (the "Tag" property), 0 unless set. The
// pages use it to tie a control to the setting it shows.
int tagOf(const QObject *object);
void setTag(QObject *object, int tag);

} // namespace forge
