#pragma once

#include "Features/Updates/Appcast.h"
#include "Shared/AppVersion.h"

namespace Vorazar {

// Formats the versions the updater's dialog shows, in the same form as everywhere else.
class UpdateVersionDisplay {
public:
    explicit UpdateVersionDisplay(AppVersion installed)
        : m_installed(std::move(installed))
    {
    }

    const AppVersion &installed() const { return m_installed; }

    // The offered item's text; writes the installed copy's text into `installedDisplay`. The tag
    // is the name of the folder that holds the item's file.
    QString formatUpdateVersion(const AppcastItem &item, QString &installedDisplay) const;
    QString formatInstalledVersion() const { return m_installed.display(); }

private:
    AppVersion m_installed;
};

} // namespace Vorazar
