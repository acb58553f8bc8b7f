#pragma once

#include <QString>
#include <exception>

namespace forge {

// A failure the operator is told about. The main window shows the text in an
// error box; the operation that raised it ends, the program carries on.
class AppError : public std::exception
{
public:
    explicit AppError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace forge
