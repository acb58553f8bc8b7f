#pragma once

#include <QString>
#include <optional>

class QFileDialog;
class QWidget;

namespace forge {

// The window's questions, error boxes and file dialog. Tests put in a stub
// that answers them.
class Prompts
{
public:
    virtual ~Prompts() = default;

    // A confirmation box titled "Confirm" with a question icon and the buttons
    // "&Yes" and "&No". True for Yes. Only the two buttons answer it: Esc and
    // the box's close button do nothing, so no answer is ever taken for one
    // the operator did not give.
    virtual bool confirm(QWidget *parent, const QString &text);

    // An information box with one OK button.
    virtual void inform(QWidget *parent, const QString &title, const QString &text);

    // An error box with an error icon and one OK button.
    virtual void error(QWidget *parent, const QString &title, const QString &text);

    // Shows the file dialog modally; the chosen full path, or nothing when
    // the operator cancels.
    virtual std::optional<QString> chooseFile(QFileDialog &dialog);
};

} // namespace forge
