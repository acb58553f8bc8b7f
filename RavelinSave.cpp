// Saving: Ctrl+S saves and the window stays; every save runs on a thread of
// its own behind the busy indicator, so a save waiting for another program's
// lock keeps the window painting and can be cancelled.

#include "RavelinMain.h"

#include "controls/BusyRunner.h"
#include "controls/MotdGrid.h"
#include "os/AppError.h"
#include "os/FileTransaction.h"
#include "settings/ControlState.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

using namespace forge;

void TFormRavelin::installSaveKeys()
{
    auto *save = new QShortcut(QKeySequence::Save, this);
    connect(save, &QShortcut::activated, this, [this] { guarded([this] { SaveAndStay(); }); });
}

void TFormRavelin::SaveAndStay()
{
    SaveSettings();
}

void TFormRavelin::commitTyping()
{
    // A message row being typed in holds its text in the row's editor until
    // the editor closes; the save takes it from there.
    auto *grid = required<MotdGrid>(QStringLiteral("StringGridMOTD"));
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus != grid && grid->isAncestorOf(focus))
        QMetaObject::invokeMethod(grid, "commitData", Q_ARG(QWidget *, focus));
}

SettingsFile::SaveResult TFormRavelin::saveWhileBusy(bool &cancelled)
{
    cancelled = false;
    const QString location = EditConfigDir->text();
    if (location.isEmpty())
        return {};
    // What the operator sees now is saved; edits made while the save waits
    // are not.
    const ControlState shown(static_cast<const ControlAccess &>(*this));
    BusyRunner runner(this, QStringLiteral("Saving %1…").arg(QFileInfo(location).fileName()));
    FSaving = true;
    const auto done = qScopeGuard([this] {
        FSaving = false;
        // What waited for the save runs after it, in the order it came.
        if (FLoadAfterSave) {
            FLoadAfterSave = false;
            QTimer::singleShot(0, this, [this] { guarded([this] { LoadSettings(); }); });
        }
        if (FFollowAfterSave) {
            FFollowAfterSave = false;
            QTimer::singleShot(0, this, [this] { ConfigFileChange(); });
        }
    });
    return runner.run([&](BusyJob &job) -> SettingsFile::SaveResult {
        UpdateOptions options;
        options.cancel = &job.cancelFlag();
        options.waiting = [&job](const QString &why) {
            job.setText(why + QStringLiteral("\nCancel keeps your changes in the window, unsaved."));
        };
        try {
            return saveSettings(FConfigFile, location, shown, options);
        } catch (const AppError &) {
            if (!job.cancelled())
                throw;
            cancelled = true;
            return {};
        }
    });
}

void TFormRavelin::reportSave(const SettingsFile::SaveResult &result)
{
    const QString location = QDir::toNativeSeparators(EditConfigDir->text());
    if (location.isEmpty()) {
        StatusBar1->showMessage(QStringLiteral("The location of the Config.txt file has not been specified; "
                                               "nothing was saved."));
    } else if (!result.written) {
        StatusBar1->showMessage(QStringLiteral("Nothing to save: %1 already holds the settings shown.").arg(location));
    } else {
        StatusBar1->showMessage(result.settings == 1 ? QStringLiteral("Saved 1 setting to %1").arg(location)
                                                     : QStringLiteral("Saved %1 settings to %2")
                                                           .arg(QString::number(result.settings), location));
    }
}
