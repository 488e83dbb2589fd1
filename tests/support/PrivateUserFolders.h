#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace Vorazar {

// The user's folders for a test program and every program it starts: HOME and the XDG config,
// data, state, cache and runtime folders, all inside one new temporary folder removed when this
// ends, so no test reads or writes the user's own. Made first thing in a test program's main. A
// program a test program starts (a copy of itself as a helper) keeps the folders it was given.
class PrivateUserFolders {
public:
    PrivateUserFolders()
    {
        if (const QString given = qEnvironmentVariable(marker); !given.isEmpty() && QDir(given).exists())
            return;
        m_root.emplace(QDir::temp().filePath(QStringLiteral("vorazar-test-home-XXXXXX")));
        if (!m_root->isValid()) {
            std::fprintf(stderr, "cannot make the tests' own home folder: %s\n", qPrintable(m_root->errorString()));
            std::abort();
        }
        const QDir root(m_root->path());
        const std::pair<const char *, const char *> folders[] = {
            {"HOME", "home"},
            {"XDG_CONFIG_HOME", "home/.config"},
            {"XDG_DATA_HOME", "home/.local/share"},
            {"XDG_STATE_HOME", "home/.local/state"},
            {"XDG_CACHE_HOME", "home/.cache"},
            {"XDG_RUNTIME_DIR", "run"},
        };
        for (const auto &[variable, folder] : folders) {
            const QString path = root.filePath(QString::fromLatin1(folder));
            if (!root.mkpath(path)
                || !QFile::setPermissions(path,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
                std::fprintf(stderr, "cannot make the tests' folder %s\n", qPrintable(path));
                std::abort();
            }
            qputenv(variable, QFile::encodeName(path));
        }
        qputenv(marker, QFile::encodeName(m_root->path()));
    }
    PrivateUserFolders(const PrivateUserFolders &) = delete;
    PrivateUserFolders &operator=(const PrivateUserFolders &) = delete;

private:
    static constexpr char marker[] = "VORAZAR_TEST_USER_FOLDERS";
    std::optional<QTemporaryDir> m_root;
};

} // namespace Vorazar
