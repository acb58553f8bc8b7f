#pragma once

#include <QString>

namespace forge::test {

// A per-user store of the test's own: while it lives, every
// ConfigLocationStore made with the default constructor uses it. On Windows
// it is a fresh key below HKEY_CURRENT_USER\Software\Forgebench tests,
// removed with all it holds at the end; elsewhere the folder given (an
// absolute path), made when missing. A child process uses it when FORGEBENCH_STORE holds
// parent().
class TestStore
{
public:
    explicit TestStore(const QString &folder);
    ~TestStore();
    TestStore(const TestStore &) = delete;
    TestStore &operator=(const TestStore &) = delete;

    QString parent() const { return m_parent; }

    // The remembered location of Config.txt, written and read as the window does.
    void remember(const QString &path) const;
    QString remembered() const;
    // A remembered value that is not text.
    void rememberNonText() const;
    // Makes the store's key impossible to create: on Windows its parent
    // becomes volatile, which cannot hold a lasting key; elsewhere a file
    // stands where the store's folder should be.
    void blockCreation();
#ifndef Q_OS_WIN
    // A folder where the store's file should be: the value cannot be written.
    // The registry has no like case a test can bring about.
    void blockWriting() const;
#endif

private:
    QString m_previous;
    QString m_parent;
};

} // namespace forge::test
