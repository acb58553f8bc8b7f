/*
 * Converts values between file bytes and QString, with the platform choosing the encoding.
 */
#include "settings/ValueText.h"

#include <QStringDecoder>

namespace forge {

QString decodeValue(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    return QString::fromLocal8Bit(bytes);
#else
    // Stateless makes a sequence cut off at the end an error, so a lone E9 byte reaches the
    // Latin-1 fallback.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy: assigning to a QString runs it, so hasError() is meaningful only
    // afterwards.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
#endif
}

QByteArray encodeValue(const QString &text)
{
#ifdef Q_OS_WIN
    return text.toLocal8Bit();
#else
    return text.toUtf8();
#endif
}

} // namespace forge
