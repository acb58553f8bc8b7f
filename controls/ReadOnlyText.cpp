#include "ReadOnlyText.h"

#include <QTextDocument>

namespace forge {

ReadOnlyText::ReadOnlyText(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setFrameStyle(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    // Like a borderless memo: no scroll bars, text beyond the box is cut.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Button);
    // Text starts close to the edge, as in a borderless Windows memo.
    document()->setDocumentMargin(1);
}

void ReadOnlyText::setLines(const QStringList &lines)
{
    setPlainText(lines.join(u'\n'));
}

} // namespace forge
