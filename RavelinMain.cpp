#include "RavelinMain.h"

#include "controls/ChoiceGroup.h"
#include "controls/DirectoryList.h"
#include "controls/FileWatch.h"
#include "controls/FixedScrollBox.h"
#include "controls/ImageControl.h"
#include "controls/LimitedEdit.h"
#include "controls/MotdGrid.h"
#include "controls/OffThread.h"
#include "controls/Prompts.h"
#include "controls/Tag.h"
#include "pages/WindowPages.h"
#include "os/AppError.h"
#include "os/AppTitle.h"
#include "os/FileCheck.h"
#include "os/FileKey.h"
#include "settings/FieldRules.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>

using namespace forge;

namespace {

// A value as a message quotes it: whole when short, else cut.
QString shownValue(const QByteArray &value)
{
    QString text = QString::fromUtf8(value);
    if (text.size() > 40)
        text = text.left(40) + QStringLiteral("…");
    return text.isEmpty() ? QStringLiteral("(empty)") : text;
}

constexpr int StripWidth = 141;
constexpr int BottomBarHeight = 33;
constexpr int StatusBarHeight = 19;
constexpr int StripContentHeight = 850;
constexpr QPoint WindowPosition{173, 81}; // of the frame's outer edge
constexpr QSize ClientSize{466, 452};

const QString NotSpecifiedQuestion = QStringLiteral("The location of the Config.txt file has not been specified.\n"
                                                    "No information will be saved if you exit now.\n"
                                                    "Do you still want to exit?");
const QString SaveQuestion = QStringLiteral("Do you want to save any changes that were made?");

} // namespace

TFormRavelin::TFormRavelin(std::unique_ptr<Prompts> prompts, QWidget *parent)
    : QWidget(parent), FPrompts(prompts ? std::move(prompts) : std::make_unique<Prompts>())
{
    setObjectName(QStringLiteral("FormRavelin"));
    setWindowTitle(QStringLiteral("Forgebench"));
    buildFrame();
    FormCreate();
}

TFormRavelin::~TFormRavelin()
{
    FormDestroy();
}

void TFormRavelin::buildFrame()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    root->addLayout(top, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(StripWidth);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setAutoFillBackground(true);
    QPalette shadow = Panel1->palette();
    shadow.setColor(QPalette::Window, shadow.color(QPalette::Dark));
    Panel1->setPalette(shadow);
    // The scroll box fills the panel inside its 1 px bevel.
    auto *stripLayout = new QVBoxLayout(Panel1);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    ScrollBoxMain = new FixedScrollBox(Panel1);
    ScrollBoxMain->setObjectName(QStringLiteral("ScrollBoxMain"));
    ScrollBoxMain->setBorder(true);
    ScrollBoxMain->setBars(true, false);
    ScrollBoxMain->setPalette(shadow);
    stripLayout->addWidget(ScrollBoxMain);
    top->addWidget(Panel1);
    FComponents.add(Panel1);
    FComponents.add(ScrollBoxMain);

    PageControlMain = new QStackedWidget(this);
    PageControlMain->setObjectName(QStringLiteral("PageControlMain"));
    PageControlMain->setContentsMargins(4, 4, 4, 4);
    top->addWidget(PageControlMain, 1);
    FComponents.add(PageControlMain);

    Panel16 = new QFrame(this);
    Panel16->setObjectName(QStringLiteral("Panel16"));
    Panel16->setFixedHeight(BottomBarHeight);
    root->addWidget(Panel16);
    FComponents.add(Panel16);
    const struct
    {
        QPushButton *TFormRavelin::*member;
        const char *name;
        const char *caption;
        int x;
    } buttons[] = {
        {&TFormRavelin::ButtonRestore, "ButtonRestore", "&Restore Settings", 81},
        {&TFormRavelin::ButtonCancel, "ButtonCancel", "&Cancel and Exit", 209},
        {&TFormRavelin::ButtonSave, "ButtonSave", "&Save and Exit", 336},
    };
    for (const auto &b : buttons) {
        auto *button = new QPushButton(QString::fromLatin1(b.caption), Panel16);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setGeometry(b.x, 5, 120, 25);
        this->*b.member = button;
        FComponents.add(button);
    }

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(StatusBarHeight);
    root->addWidget(StatusBar1);
    FComponents.add(StatusBar1);

    // The Main page and the strip's content; the other pages follow the
    // first frame (completeStartup). The components list keeps the creation
    // order, which the Tag searches walk.
    buildPages(PageControlMain, FComponents, 0, 0);
    ScrollBoxMain->setRange(0, StripContentHeight); // as wide as the box shows
    buildNavigationStrip(ScrollBoxMain, FComponents);

    EditConfigDir = required<QLineEdit>(QStringLiteral("EditConfigDir"));
    ImageArrow = required<ImageControl>(QStringLiteral("ImageArrow"));

    connectHandlers(0);
    connect(ButtonSave, &QPushButton::clicked, this, [this] { guarded([this] { ButtonSaveClick(); }); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { guarded([this] { ButtonCancelClick(); }); });
    connect(ButtonRestore, &QPushButton::clicked, this, [this] { guarded([this] { ButtonRestoreClick(); }); });
    connectPageKeys();
    connect(PageControlMain, &QStackedWidget::currentChanged, this,
            [this] { markCurrentPage(ScrollBoxMain, PageControlMain->currentWidget()); });
    markCurrentPage(ScrollBoxMain, PageControlMain->currentWidget());
    // Taking back the operator's changes, from wherever the focus is.
    auto *undo = new QShortcut(QKeySequence::Undo, this);
    connect(undo, &QShortcut::activated, this, [this] { guarded([this] { Undo(); }); });
    auto *redo = new QShortcut(this);
    redo->setKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(redo, &QShortcut::activated, this, [this] { guarded([this] { Redo(); }); });
    installFindKeys();
    installSaveKeys();
    installReviewKeys();

    FConfigWatch = new FileWatch(this);
    connect(FConfigWatch, &FileWatch::changed, this, [this] { ConfigFileChange(); });

    // The size is the client area's; the position is the frame's, as move()
    // places a window that has not been shown yet.
    resize(ClientSize);
    move(WindowPosition);
    keepButtonsWhole();
}

void TFormRavelin::completeStartup()
{
    if (FComplete)
        return;
    FComplete = true;
    // The frame's icon is rendered at four sizes and handed to the window
    // manager: that waits for the first frame too.
    setWindowIcon(QIcon(QStringLiteral(":/forgebench.svg")));
    const qsizetype from = FComponents.all().size();
    buildPages(PageControlMain, FComponents, 1, pageCount() - 1);
    connectHandlers(from);
    connect(required<QPushButton>(QStringLiteral("ButtonMOTDClear")), &QPushButton::clicked, this,
            [this] { guarded([this] { ButtonMOTDClearClick(); }); });
    startHistory();
    if (FShown)
        required<MotdGrid>(QStringLiteral("StringGridMOTD"))->prepare();
    // The controls as built, before anything is loaded into them: what a
    // save into a file nothing was loaded from compares against.
    guarded([this] { rememberInitialState(FConfigFile, *this); });
    guarded([this] { installChangeMarks(); });
    if (FLoadPending) {
        FLoadPending = false;
        guarded([this] { withoutRecording([this] { LoadSettings(); }); });
    }
}

void TFormRavelin::completeStartup() const
{
    const_cast<TFormRavelin *>(this)->completeStartup();
}

bool TFormRavelin::event(QEvent *event)
{
    // The pages not shown at first are built once the first frame is on
    // the screen.
    if (event->type() == QEvent::Paint && !FComplete && !FCompletionPosted) {
        FCompletionPosted = true;
        QTimer::singleShot(0, this, [this] { guarded([this] { completeStartup(); }); });
    }
    return QWidget::event(event);
}

void TFormRavelin::connectHandlers(qsizetype from)
{
    for (QWidget *control : FComponents.all().mid(from)) {
        switch (behaviourOf(control)) {
        case Behaviour::PairBox:
            connect(qobject_cast<QCheckBox *>(control), &QCheckBox::toggled, this,
                    [this, control] { guarded([&] { rbMatchFullNameYesClick(control); }); });
            break;
        case Behaviour::NumericField:
            qobject_cast<LimitedEdit *>(control)->setCharFilter([this](QChar c) { return meClientRateKeyDown(c); });
            break;
        case Behaviour::BrowseButton:
            connect(qobject_cast<QAbstractButton *>(control), &QAbstractButton::clicked, this,
                    [this, control] {
                        guarded([&] {
                            asOneStep(tagOf(control) == 1 ? QStringLiteral("Load") : QString(),
                                      [&] { BitBtnConfigLocClick(control); });
                        });
                    });
            break;
        case Behaviour::DirectoryField:
            connect(qobject_cast<QLineEdit *>(control), &QLineEdit::textChanged, this,
                    [this, control] { guarded([&] { EditHighScoreLocChange(control); }); });
            break;
        case Behaviour::DirectoryList:
            connect(qobject_cast<DirectoryList *>(control), &DirectoryList::directoryChanged, this,
                    [this, control] { guarded([&] { DirectoryListBoxHighScoreDirChange(control); }); });
            connect(qobject_cast<DirectoryList *>(control), &DirectoryList::answered, this,
                    [this, control](const QString &requested, bool opened) {
                        guarded([&] { DirectoryListBoxHighScoreDirAnswer(control, requested, opened); });
                    });
            break;
        case Behaviour::NavIcon:
            connect(qobject_cast<ImageControl *>(control), &ImageControl::clicked, this,
                    [this, control] { guarded([&] { ImageFileSettingsClick(control); }); });
            break;
        case Behaviour::None:
            break;
        }
    }
}

void TFormRavelin::connectPageKeys()
{
    // The keyboard's way through the pages, in the strip's order and round
    // from the last to the first.
    const struct
    {
        int step;
        QList<QKeySequence> keys;
    } pageKeys[] = {
        {+1, {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}},
        {-1,
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
          QKeySequence(Qt::CTRL | Qt::Key_PageUp)}},
    };
    for (const auto &keys : pageKeys) {
        auto *shortcut = new QShortcut(this);
        shortcut->setKeys(keys.keys);
        const int step = keys.step;
        connect(shortcut, &QShortcut::activated, this, [this, step] { guarded([this, step] { turnPage(step); }); });
    }
}

QFileDialog *TFormRavelin::openDialog()
{
    // Made when first needed: a file dialog is costly to build and most runs
    // never open it.
    if (!OpenDialogConfigLoc) {
        OpenDialogConfigLoc = new QFileDialog(this, QStringLiteral("Ravelin Config.txt File location"));
        OpenDialogConfigLoc->setObjectName(QStringLiteral("OpenDialogConfigLoc"));
        // A name that does not exist yet must be accepted. A desktop's own
        // dialog takes only existing files when asked to open one, so the
        // dialog asks where to save, without asking to overwrite, and its
        // button still reads "Open".
        OpenDialogConfigLoc->setFileMode(QFileDialog::AnyFile);
        OpenDialogConfigLoc->setAcceptMode(QFileDialog::AcceptSave);
        OpenDialogConfigLoc->setOption(QFileDialog::DontConfirmOverwrite);
        OpenDialogConfigLoc->setLabelText(QFileDialog::Accept, QStringLiteral("&Open"));
        OpenDialogConfigLoc->setDefaultSuffix(QStringLiteral("txt"));
        OpenDialogConfigLoc->setSizeGripEnabled(true);
    }
    // It opens on the file the location names, or with none on
    // "config.txt" in the operator's home folder, never in whatever folder
    // the program happened to start in.
    const QString location = EditConfigDir->text();
    const QFileInfo start(location.isEmpty() ? QDir::home().filePath(QStringLiteral("config.txt")) : location);
    OpenDialogConfigLoc->setDirectory(start.absolutePath());
    OpenDialogConfigLoc->selectFile(start.absoluteFilePath());
    return OpenDialogConfigLoc;
}

void TFormRavelin::guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const AppError &error) {
        showError(error.message());
    } catch (const std::exception &error) {
        // Nothing else is expected; whatever it is, it is shown and the
        // event loop goes on.
        showError(QString::fromLocal8Bit(error.what()));
    }
}

void TFormRavelin::showError(const QString &message)
{
    FPrompts->error(this, applicationTitle(QCoreApplication::applicationFilePath()), errorBoxText(message));
}

// --- Window events ---------------------------------------------------------

void TFormRavelin::FormCreate()
{
    guarded([this] {
        FRegistry = std::make_unique<ConfigLocationStore>();
        LoadConfigLocation();
        // Whether the remembered file is there is asked off the interface
        // thread: a file on a mount that hangs must not hold the first
        // frame. It loads with the pages that show the settings (right after
        // the first frame or as soon as anything asks for a control), or
        // when the answer comes, if that is later; not if another file has
        // been chosen meanwhile.
        const QString remembered = EditConfigDir->text();
        FStartupCheck = true;
        answerLater(
            this, [probe = fileProbe(), remembered] { return probe(remembered); },
            [this, remembered](bool exists) {
                FStartupCheck = false;
                if (!exists || EditConfigDir->text() != remembered)
                    return;
                if (!FComplete) {
                    FLoadPending = true;
                    return;
                }
                // What the operator changed while the answer was on its way
                // stays: a load now would replace it unasked.
                recordChanges();
                if (FHistory.canUndo() || FHistory.canRedo()) {
                    StatusBar1->showMessage(
                        QStringLiteral("%1 is there now; \"Restore Settings\" loads it over your changes.")
                            .arg(QDir::toNativeSeparators(remembered)));
                    return;
                }
                guarded([this] { withoutRecording([this] { LoadSettings(); }); });
            });
    });
}

void TFormRavelin::FormShow()
{
    FExitConfirmed = false;
    PageControlMain->setCurrentIndex(0);
    FShown = true;
    if (FComplete) // else prepared when built
        required<MotdGrid>(QStringLiteral("StringGridMOTD"))->prepare();
    ScrollBoxMain->setVerticalPosition(0);
    FPairGuard = false;
}

void TFormRavelin::FormCloseQuery(bool &canClose)
{
    if (EditConfigDir->text().isEmpty()) {
        canClose = FPrompts->confirm(this, NotSpecifiedQuestion);
        return;
    }
    if (FExitConfirmed) {
        canClose = true;
        return;
    }
    if (FPrompts->confirm(this, SaveQuestion)) {
        canClose = false; // stays so when the save fails or is cancelled
        if (!SaveSettings())
            return;
        FExitConfirmed = true;
    }
    canClose = true;
}

void TFormRavelin::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    guarded([this] {
        if (FRegistry && !EditConfigDir->text().isEmpty())
            SaveConfigLocation();
    });
    FRegistry.reset();
}

void TFormRavelin::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        fitOnScreen();
        guarded([this] { FormShow(); });
        watchConfigFile();
    }
}

void TFormRavelin::closeEvent(QCloseEvent *event)
{
    bool canClose = false;
    guarded([&] { FormCloseQuery(canClose); });
    // A refused close confirms nothing: the next one asks again.
    if (!canClose)
        FExitConfirmed = false;
    else
        FConfigWatch->stop();
    event->setAccepted(canClose);
}

// --- Bottom bar ------------------------------------------------------------

void TFormRavelin::ButtonSaveClick()
{
    // Without a location nothing is written, and nothing is confirmed.
    const bool writes = !EditConfigDir->text().isEmpty();
    if (!SaveSettings())
        return;
    FExitConfirmed = writes;
    close();
}

void TFormRavelin::ButtonCancelClick()
{
    FExitConfirmed = true;
    close();
}

void TFormRavelin::ButtonRestoreClick()
{
    asOneStep(QStringLiteral("Restore Settings"), [this] { LoadSettings(); });
}

// --- Shared handlers -------------------------------------------------------

void TFormRavelin::ImageFileSettingsClick(QWidget *sender)
{
    completeStartup();
    showPageOf(sender, Qt::OtherFocusReason);
}

void TFormRavelin::showPageOf(QWidget *icon, Qt::FocusReason reason)
{
    // The arrow goes beside the icon in the strip's scrolled coordinates,
    // truncating toward zero.
    const int scroll = ScrollBoxMain->verticalPosition();
    const double middle = double(icon->y() - scroll) + icon->height() / 2.0;
    ImageArrow->move(ImageArrow->x(), int(std::trunc(middle)) + scroll);

    for (const NavEntry &entry : navEntries()) {
        if (icon->objectName() != QLatin1String(entry.icon))
            continue;
        auto *box = entry.scrollBox ? required<FixedScrollBox>(QString::fromLatin1(entry.scrollBox)) : nullptr;
        if (box)
            box->setVerticalPosition(0);
        auto *page = required<QWidget>(QString::fromLatin1(entry.page));
        PageControlMain->setCurrentWidget(page);
        // Qt hands the focus back to the control the page had last, and the
        // scroll box would scroll down to it: the page's first control takes
        // the focus instead, and the page stays at its top.
        if (QWidget *first = firstControl(page))
            first->setFocus(reason);
        if (box)
            box->setVerticalPosition(0);
        return;
    }
}

void TFormRavelin::turnPage(int step)
{
    completeStartup();
    const auto entries = navEntries();
    const int count = int(entries.size());
    const QString current = PageControlMain->currentWidget()->objectName();
    int at = 0;
    while (at < count && current != QLatin1String(entries[at].page))
        ++at;
    const int next = ((at + step) % count + count) % count;
    // The icon comes into sight first, as a tab row shows its current tab;
    // then the keys do what its click does.
    auto *icon = required<QWidget>(QString::fromLatin1(entries[next].icon));
    showStripIcon(ScrollBoxMain, icon);
    showPageOf(icon, Qt::TabFocusReason);
}

void TFormRavelin::rbMatchFullNameYesClick(QWidget *sender)
{
    completeStartup();
    if (FPairGuard)
        return;
    const int tag = tagOf(sender);
    auto *self = qobject_cast<QCheckBox *>(sender);
    for (QWidget *control : FComponents.all()) {
        auto *partner = qobject_cast<QCheckBox *>(control);
        if (!partner || partner == sender || tagOf(partner) != tag)
            continue;
        FPairGuard = true;
        self->setChecked(true);
        partner->setChecked(false);
        FPairGuard = false;
    }
}

bool TFormRavelin::meClientRateKeyDown(QChar typed) const
{
    return numericFieldTakes(typed);
}

void TFormRavelin::EditHighScoreLocChange(QWidget *sender)
{
    completeStartup();
    for (const DirectoryPickerEntry &picker : directoryPickers()) {
        if (sender->objectName() != QLatin1String(picker.field))
            continue;
        // The folder is asked on a thread of its own; the field takes its
        // colour when the answer comes (DirectoryListBoxHighScoreDirAnswer).
        required<DirectoryList>(QString::fromLatin1(picker.list))->requestDirectory(qobject_cast<QLineEdit *>(sender)->text());
        return;
    }
}

void TFormRavelin::DirectoryListBoxHighScoreDirAnswer(QWidget *sender, const QString &requested, bool opened)
{
    for (const DirectoryPickerEntry &picker : directoryPickers()) {
        if (sender->objectName() != QLatin1String(picker.list))
            continue;
        auto *list = qobject_cast<DirectoryList *>(sender);
        auto *field = required<LimitedEdit>(QString::fromLatin1(picker.field));
        if (field->text() != requested)
            return; // an answer about text the field no longer holds
        field->setAlarm(!opened);
        // A relative path the list already shows moves nothing, yet it shows
        // as the list's full path like any other: one value, one form.
        if (opened && !requested.isEmpty() && QDir::isRelativePath(requested) && requested != list->directory())
            amendLastStep([&] { field->setText(list->directory()); });
        return;
    }
}

void TFormRavelin::DirectoryListBoxHighScoreDirChange(QWidget *sender)
{
    completeStartup();
    for (const DirectoryPickerEntry &picker : directoryPickers()) {
        if (sender->objectName() != QLatin1String(picker.list))
            continue;
        auto *list = qobject_cast<DirectoryList *>(sender);
        required<QLineEdit>(QString::fromLatin1(picker.field))->setText(list->directory());
        return;
    }
}

void TFormRavelin::BitBtnConfigLocClick(QWidget *sender)
{
    completeStartup();
    const int tag = tagOf(sender);
    for (QWidget *control : FComponents.all()) {
        auto *field = qobject_cast<QLineEdit *>(control);
        if (!field || tagOf(field) != tag)
            continue;
        QFileDialog *dialog = openDialog();
        const std::optional<QString> chosen = FPrompts->chooseFile(*dialog);
        if (!chosen)
            return;
        field->setText(*chosen);
        if (tag == 1)
            LoadSettings();
        return;
    }
}

// --- Operations ------------------------------------------------------------

void TFormRavelin::LoadConfigLocation()
{
    EditConfigDir->setText(FRegistry->load());
}

void TFormRavelin::SaveConfigLocation()
{
    FRegistry->save(EditConfigDir->text());
}

void TFormRavelin::LoadSettings()
{
    completeStartup();
    if (FSaving) {
        FLoadAfterSave = true;
        return;
    }
    SettingsFile::LoadResult result = SettingsFile::LoadResult::Loaded;
    try {
        result = loadSettings(FConfigFile, EditConfigDir->text(), *this);
    } catch (...) {
        watchConfigFile();
        throw;
    }
    watchConfigFile();
    if (result == SettingsFile::LoadResult::Missing) {
        StatusBar1->showMessage(QStringLiteral("%1 does not exist yet; saving creates it with the settings shown.")
                                    .arg(QDir::toNativeSeparators(EditConfigDir->text())));
    } else if (!EditConfigDir->text().isEmpty()) {
        StatusBar1->clearMessage();
    }
}

bool TFormRavelin::SaveSettings()
{
    completeStartup();
    if (FSaving)
        return false;
    commitTyping();
    SettingsFile::SaveResult result;
    bool cancelled = false;
    try {
        result = saveWhileBusy(cancelled);
    } catch (...) {
        watchConfigFile();
        throw;
    }
    watchConfigFile();
    if (cancelled) {
        StatusBar1->showMessage(QStringLiteral("The save was cancelled: nothing was written, and your changes are still "
                                               "in the window."));
        return false;
    }
    reportSave(result);
    if (!result.replaced.isEmpty()) {
        QStringList lines;
        for (const ReplacedValue &value : result.replaced) {
            lines << QStringLiteral("%1: %2 replaced by %3")
                         .arg(settingTitle(value.section, value.key), shownValue(value.theirs),
                              shownValue(value.yours));
        }
        FPrompts->inform(this, applicationTitle(QCoreApplication::applicationFilePath()),
                         QStringLiteral("Saved. Another program had changed these settings in %1 since it was "
                                        "loaded; your values replaced theirs:\n%2")
                             .arg(QFileInfo(FConfigFile->path()).fileName(), lines.join(u'\n')));
    }
    return true;
}

void TFormRavelin::watchConfigFile()
{
    // A load or a save is a point in the history: typing after it is a step
    // of its own.
    endTyping();
    scheduleChangeMarks(); // after a load or a save, the baseline has moved
    if (FConfigFile && FConfigFile->hasBaseline() && isVisible())
        FConfigWatch->follow(FConfigFile->path());
    else
        FConfigWatch->stop();
}

void TFormRavelin::ConfigFileChange()
{
    if (FSaving) { // the save's own thread has the file
        FFollowAfterSave = true;
        return;
    }
    try {
        // A location typed since names another file: the one watched is no
        // longer what the window edits.
        if (!FConfigFile || !isVisible() || !sameLocation(FConfigFile->path(), EditConfigDir->text()))
            return;
        SettingsFile::RefreshResult result;
        withoutRecording([&] { result = FConfigFile->refresh(*this); });
        scheduleChangeMarks();
        const int changed = result.changed;
        if (!result.conflicts.isEmpty()) {
            const ConflictingValue &first = result.conflicts.constFirst();
            QString message = QStringLiteral("%1 changed on disk to %2; your %3 is kept.")
                                  .arg(settingTitle(first.section, first.key), shownValue(first.onDisk),
                                       shownValue(first.yours.toUtf8()));
            if (result.conflicts.size() > 1)
                message += QStringLiteral(" %1 more settings too.").arg(result.conflicts.size() - 1);
            StatusBar1->showMessage(message);
        } else if (changed > 0) {
            const QString name = QFileInfo(FConfigFile->path()).fileName();
            StatusBar1->showMessage(changed == 1 ? QStringLiteral("%1 changed on disk: 1 setting updated.").arg(name)
                                                 : QStringLiteral("%1 changed on disk: %2 settings updated.")
                                                       .arg(name)
                                                       .arg(changed));
        }
    } catch (const std::exception &error) {
        qWarning("Following the settings file: %s", error.what());
    } catch (...) {
        qWarning("Following the settings file failed");
    }
}

// --- Controls by name ------------------------------------------------------

QString TFormRavelin::text(const QString &control) const
{
    completeStartup();
    return required<QLineEdit>(control)->text();
}

void TFormRavelin::setText(const QString &control, const QString &text)
{
    completeStartup();
    required<QLineEdit>(control)->setText(text);
}

bool TFormRavelin::isChecked(const QString &control) const
{
    completeStartup();
    return required<QCheckBox>(control)->isChecked();
}

void TFormRavelin::setChecked(const QString &control, bool checked)
{
    completeStartup();
    required<QCheckBox>(control)->setChecked(checked);
}

int TFormRavelin::itemIndex(const QString &control) const
{
    completeStartup();
    return required<ChoiceGroup>(control)->itemIndex();
}

void TFormRavelin::setItemIndex(const QString &control, int index)
{
    completeStartup();
    required<ChoiceGroup>(control)->setItemIndex(index);
}

QStringList TFormRavelin::motdLines() const
{
    completeStartup();
    return required<MotdGrid>(QStringLiteral("StringGridMOTD"))->lines();
}

void TFormRavelin::setMotdLines(const QStringList &lines)
{
    completeStartup();
    required<MotdGrid>(QStringLiteral("StringGridMOTD"))->setLines(lines);
}

QList<int> TFormRavelin::motdOrigins() const
{
    completeStartup();
    return required<MotdGrid>(QStringLiteral("StringGridMOTD"))->origins();
}

void TFormRavelin::setMotdRows(const QStringList &lines, const QList<int> &origins)
{
    completeStartup();
    required<MotdGrid>(QStringLiteral("StringGridMOTD"))->setRows(lines, origins);
}
