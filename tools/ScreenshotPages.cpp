// screenshot_pages OUTDIR CONFIG: starts the main window with CONFIG as the
// remembered Config.txt (in a private per-user store), shows each page through
// its strip icon and saves a picture of the whole window per page as
// OUTDIR/NN-<page>.png. Weapons and File pages are also saved scrolled to
// their ends.
#include "RavelinMain.h"
#include "controls/AppStyle.h"
#include "controls/FixedScrollBox.h"
#include "pages/WindowPages.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: screenshot_pages OUTDIR CONFIG\n");
        return 2;
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    forge::applyAppStyle(app);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Ravelin")
        .setValue("Config Location", QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath());

    TFormRavelin form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    int n = 1;
    const auto save = [&](const QString &name) {
        QTest::qWait(50);
        const QString path = out.filePath(QStringLiteral("%1-%2.png").arg(n++, 2, 10, QLatin1Char('0')).arg(name));
        if (!form.grab().save(path))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        else
            std::printf("%s\n", qPrintable(path));
    };
    for (const forge::NavEntry &entry : forge::navEntries()) {
        form.ImageFileSettingsClick(form.control<QWidget>(QString::fromLatin1(entry.icon)));
        const QString page = QString::fromLatin1(entry.page).remove(QStringLiteral("TabSheet"));
        save(page);
        if (entry.scrollBox && (page == QLatin1String("WeaponSettings") || page == QLatin1String("FileSettings"))) {
            auto *box = form.control<forge::FixedScrollBox>(QString::fromLatin1(entry.scrollBox));
            box->setVerticalPosition(1 << 20);
            save(page + QStringLiteral("-end"));
        }
    }
    return 0;
}
