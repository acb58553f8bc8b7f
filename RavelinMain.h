#pragma once

#include "controls/Prompts.h"
#include "pages/Components.h"
#include "os/ConfigLocationStore.h"
#include "settings/ChangeHistory.h"
#include "settings/ControlAccess.h"
#include "settings/SettingsFile.h"

#include <QSet>
#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <stdexcept>

class QFileDialog;
class QFrame;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QStackedWidget;
class QStatusBar;

namespace forge {
class ChangeBadge;
class ChangeBar;
class FileWatch;
class FindBox;
class FindIndex;
class FixedScrollBox;
class ImageControl;
class ReviewDialog;
struct CatalogueRow;
struct ReviewRow;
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
    // False when the operator cancelled a save that waited for another
    // program's lock: nothing was written, and the window keeps its edits.
    // A failure throws.
    bool SaveSettings();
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
    QList<int> motdOrigins() const override;
    void setMotdRows(const QStringList &lines, const QList<int> &origins) override;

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
    T *required(const QString &name) const
    {
        T *control = FComponents.get<T>(name);
        if (!control)
            throw std::logic_error("the window has no control " + name.toStdString() + " of the expected kind");
        return control;
    }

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

    // Undo and redo (RavelinHistory.cpp): what the operator changes in any
    // control is a step of the window's one history.
public:
    // Everything `change` does to the controls becomes one step named `what`
    // (named after what it changed when `what` is empty).
    void asOneStep(const QString &what, const std::function<void()> &change);
    // What `change` does to the controls is no step: the file being
    // followed on disk, a load the operator did not ask for.
    void withoutRecording(const std::function<void()> &change);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct WatchedControl
    {
        forge::ControlEdit::Kind kind;
        QString name;
        QWidget *widget;
    };
    // Starts recording, once the pages are built.
    void startHistory();
    // A watched control changed: what changed is recorded once the event
    // that changed it is handled.
    void noteChange(QWidget *control);
    void recordChanges();
    // Records what was typed so far; typing on starts another step.
    void endTyping();
    QList<QVariant> shownStates() const;
    QList<forge::ControlEdit> editsSinceSeen();
    // A program's follow-up to what the operator did joins the operator's
    // last step instead of being a step of its own.
    void amendLastStep(const std::function<void()> &change);
    void takeStep(bool back);

    QList<WatchedControl> FWatched;
    QList<QVariant> FSeen;        // the watched controls' states as last recorded
    QSet<QWidget *> FTypedInto;   // fields changed while they had the focus
    bool FChangesNoted = false;   // ... and not yet recorded
    int FStepDepth = 0;           // inside asOneStep
    int FRecordingPaused = 0;     // inside withoutRecording, undo or redo
    // What the recording's connections belong to: gone with the members,
    // before the QWidget base deletes the controls.
    std::unique_ptr<QObject> FHistoryConnections;

    // Find (Ctrl+F), going to a control, and saving without leaving (Ctrl+S).
public:
    // Opens the find box over the page area.
    void FindSetting();
    // Shows the page that holds the control `name`, scrolls the strip to its
    // icon and the page to the control, gives it the focus (a pair's checked
    // box, a choice group's chosen item) and outlines it for a moment.
    void goToControl(const QString &name);
    // Ctrl+S: saves and the window stays open; the status bar says what was
    // written.
    void SaveAndStay();

private:
    void installFindKeys();
    void installSaveKeys();
    void commitTyping();
    QString currentValueOf(qsizetype entry) const;
    void goToMatch(int match);
    // The save on a thread of its own, behind the busy indicator.
    forge::SettingsFile::SaveResult saveWhileBusy(bool &cancelled);
    void reportSave(const forge::SettingsFile::SaveResult &result);

    std::shared_ptr<const forge::FindIndex> FFindIndex; // built at the first find
    forge::FindBox *FFindBox = nullptr;
    QList<qsizetype> FFound; // the entries the find box lists
    // While a save runs, its thread owns FConfigFile: nothing on this thread
    // reads or changes it; a load and following the file wait for the end.
    bool FSaving = false;
    bool FLoadAfterSave = false;
    bool FFollowAfterSave = false;
    // Marks of changed settings, their review (Ctrl+D) and reset (RavelinReview.cpp).
public:
    // Opens "Review Changes" (made when first asked for).
    void ReviewChanges();
    forge::ReviewDialog *reviewDialog() const { return FReviewDialog; }
    // The setting (by its position in settingRows()) takes the file's value
    // again, or its default; one undoable step each.
    void revertSetting(int index);
    void revertAllSettings();
    void resetSetting(int index);

private:
    void installReviewKeys();
    void installChangeMarks();
    // The marks follow the controls and the file once the events of the
    // moment are handled.
    void scheduleChangeMarks();
    void updateChangeMarks();
    void placeLineMarks();
    bool addChangeActions(QMenu *menu, int index, bool separated);
    QList<forge::ReviewRow> reviewRows();
    QString shownState(const forge::CatalogueRow &row, const QString &state, bool present);
    forge::ReviewDialog *FReviewDialog = nullptr;
    QTimer *FMarksTimer = nullptr;
    QHash<int, forge::ChangeBar *> FChangeBars;         // by setting
    QHash<QWidget *, forge::ChangeBadge *> FChangeBadges; // by strip icon
    QList<forge::ChangeBar *> FLineBars;                // by message row, from the top
    QList<bool> FLineChanged;

};
