#include "TestFiles.h"

#include <QFile>
#include <stdexcept>

namespace forge::test {

QString sourcePath(const QString &relative)
{
    const QByteArray root = qgetenv("FORGEBENCH_SOURCE_DIR");
    return QString::fromLocal8Bit(root) + QLatin1Char('/') + relative;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace forge::test
