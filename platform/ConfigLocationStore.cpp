/*
 * Reads and writes one string in the per-user native settings store. Each call opens its own
 * QSettings on the same key, so load and save share nothing but the store itself. An absent value
 * loads as empty text; a value of another type, or a failed write, is thrown as AppError.
 */
#include "platform/ConfigLocationStore.h"

#include "platform/AppError.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace forge {

namespace {

QString invalidType()
{
    return QStringLiteral("Invalid data type for '%1'").arg(QLatin1String(ConfigLocationStore::ValueName));
}

} // namespace

QString ConfigLocationStore::load() const
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(KeyName));
    const QVariant value = store.value(QLatin1String(ValueName));
    if (!value.isValid())
        return {};
    if (value.typeId() != QMetaType::QString)
        throw AppError(invalidType());
    return value.toString();
}

void ConfigLocationStore::save(const QString &path) const
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(KeyName));
#ifndef Q_OS_WIN
    // The store is a file: its folder must exist before anything is written.
    const QFileInfo file(store.fileName());
    if (!QDir().mkpath(file.absolutePath()))
        throw AppError(QStringLiteral("Failed to create key %1").arg(QLatin1String(KeyName)));
#endif
    store.setValue(QLatin1String(ValueName), path);
    // setValue may just cache the value; sync forces it out, so that the status below covers the
    // write itself.
    store.sync();
    if (store.status() != QSettings::NoError)
        throw AppError(QStringLiteral("Failed to set data for '%1'").arg(QLatin1String(ValueName)));
}

} // namespace forge
