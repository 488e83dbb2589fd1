/*
 * Builds the version text for an offered appcast item; a channel value that does not parse counts
 * as stable.
 */
#include "Features/Updates/UpdateVersionDisplay.h"

namespace Vorazar {

QString UpdateVersionDisplay::formatUpdateVersion(const AppcastItem &item, QString &installedDisplay) const
{
    installedDisplay = m_installed.display();
    QString tag;
    if (!item.fileUrl.isEmpty()) {
        // A path of /v1.2/app.deb becomes /v1.2, so the tag is v1.2.
        const QString folder = item.fileUrl.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash).path();
        tag = folder.section(u'/', -1);
    }
    const UpdateChannel channel =
        updateChannelFromRawValue(item.channel.value_or(QStringLiteral("release"))).value_or(UpdateChannel::stable);
    return AppVersion::display(item.displayVersion.value_or(QString()), item.buildVersion, channel, tag);
}

} // namespace Vorazar
