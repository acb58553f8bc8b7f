#pragma once

#include <QPlainTextEdit>
#include <QStringList>

namespace forge {

// Multi-line text the user reads but does not edit: no border, the button-face
// colour behind it, and no place in the tab order.
class ReadOnlyText : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ReadOnlyText(QWidget *parent = nullptr);

    // One line each, leading blanks kept as they are.
    void setLines(const QStringList &lines);
};

} // namespace forge
