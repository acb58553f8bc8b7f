#pragma once

#include "controls/Prompts.h"
#include "pages/Components.h"
#include "os/ConfigLocationStore.h"
#include "settings/ChangeHistory.h"
#include "settings/ControlAccess.h"
#include "settings/SettingsFile.h"

#include <QWidget>
#include <functional>
#include <memory>

class QFileDialog;
class QFrame;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QStatusBar;

namespace forge {
class FileWatch;
class FixedScrollBox;
class ImageControl;
} // namespace forge

// The main window: every control, the window's state and its event handlers.
// It gives loading and saving access to its controls by name.
class TFormRavelin : public QWidget, public forge::ControlAccess
{
    Q_OBJECT

public:
    // `prompts` answers the window's questions and dialogs; null for the
    // real message boxes.
    explicit TFormRavelin(std::unique_ptr<forge::Prompts> prompts = nullptr, QWidget *parent = nullptr);
    ~TFormRavelin() override;

    // The controls in creation order, and by name. Asking for them builds
    // the pages that start-up leaves for after the first frame.
    const forge::ComponentList &components() const
    {
        completeStartup();
        return FComponents;
    }
    template <typename T>
    T *control(const QString &name) const
    {
        completeStartup();
        return FComponents.get<T>(name);
    }
    // Whether start-up is still asking if the remembered file is there: it
    // loads when the answer comes.
    bool isCheckingStartup() const { return FStartupCheck; }

    // Window events.
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool &canClose);
    void FormDestroy();

    // Bottom bar.
    void ButtonSaveClick();
    void ButtonCancelClick();
    void ButtonRestoreClick();

    // Shared handlers of many controls, told apart by sender.
    void ImageFileSettingsClick(QWidget *sender);
    void rbMatchFullNameYesClick(QWidget *sender);
    bool meClientRateKeyDown(QChar typed) const;
    void EditHighScoreLocChange(QWidget *sender);
    void DirectoryListBoxHighScoreDirChange(QWidget *sender);
    void DirectoryListBoxHighScoreDirAnswer(QWidget *sender, const QString &requested, bool opened);
    void BitBtnConfigLocClick(QWidget *sender);
    void ButtonMOTDClearClick();
    // Ctrl+Z and Ctrl+Shift+Z (Ctrl+Y): the operator's last change taken
    // back, and done again.
    void Undo();
    void Redo();

    // Operations.
    void LoadConfigLocation();
    void SaveConfigLocation();
    void LoadSettings();
    void SaveSettings();
    // Config.txt changed on disk: the controls the operator has not changed
    // since the last load or save take the file's values. Never asks or
    // reports anything in a dialog, and never throws.
    void ConfigFileChange();

    // ControlAccess.
    QString text(const QString &control) const override;
    void setText(const QString &control, const QString &text) override;
    bool isChecked(const QString &control) const override;
    void setChecked(const QString &control, bool checked) override;
    int itemIndex(const QString &control) const override;
    void setItemIndex(const QString &control, int index) override;
    QStringList motdLines() const override;
    void setMotdLines(const QStringList &lines) override;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildFrame();
    // The first frame shows the Main page and the strip only; this builds
    // the other pages and loads the settings FormCreate found, once, when
    // the first frame has been painted or as soon as a control is needed.
    void completeStartup();
    void completeStartup() const;
    // Connects the handlers of the controls registered from index `from` on.
    void connectHandlers(qsizetype from);
    void connectPageKeys();
    // Runs an event handler; an error leaving it is shown and the program
    // carries on.
    void guarded(const std::function<void()> &handler);
    QFileDialog *openDialog();
    // What a click on a strip icon does; the page's first control takes the
    // focus for `reason`.
    void showPageOf(QWidget *icon, Qt::FocusReason reason);
    // Shows the page `step` places on in the strip's order, round the ends.
    void turnPage(int step);
    void showError(const QString &message);
    // Watches the file the settings were last loaded from or saved to while
    // the window is open; nothing when there is none.
    void watchConfigFile();
    template <typename T>
    T *required(const QString &name) const;

    // The window on its screen: a least size that keeps the bottom bar's
    // buttons whole, and a frame moved into the screen's work area when it
    // is shown (a 1080p screen at 2x has no room below the designed place).
    void keepButtonsWhole();
    void fitOnScreen();

    forge::ComponentList FComponents;
    std::unique_ptr<forge::Prompts> FPrompts;

    QFrame *Panel1 = nullptr;
    forge::FixedScrollBox *ScrollBoxMain = nullptr;
    QStackedWidget *PageControlMain = nullptr;
    QFrame *Panel16 = nullptr;
    QPushButton *ButtonRestore = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QPushButton *ButtonSave = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QFileDialog *OpenDialogConfigLoc = nullptr;
    QLineEdit *EditConfigDir = nullptr;
    forge::ImageControl *ImageArrow = nullptr;
    forge::FileWatch *FConfigWatch = nullptr;

    bool FPairGuard = false;
    bool FExitConfirmed = false;
    bool FDestroyed = false;
    bool FComplete = false;         // every page built
    bool FCompletionPosted = false; // ... to be built after the first frame
    bool FLoadPending = false;      // FormCreate found a file to load
    bool FStartupCheck = false;     // FormCreate still asks whether it is there
    bool FShown = false;
    std::unique_ptr<forge::ConfigLocationStore> FRegistry;
    std::unique_ptr<forge::SettingsFile> FConfigFile;
    forge::ChangeHistory FHistory;
};
