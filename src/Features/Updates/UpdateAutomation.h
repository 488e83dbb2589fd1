#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace Vorazar {

// How the updater runs on its own: never, checking and asking, or downloading and installing.
enum class UpdateAutomation {
    manual,
    notify,
    install,
};

QString rawValue(UpdateAutomation automation);
std::optional<UpdateAutomation> updateAutomationFromRawValue(QStringView rawValue);
bool checksAutomatically(UpdateAutomation automation);
bool installsAutomatically(UpdateAutomation automation);
QString detail(UpdateAutomation automation);
// Manual whenever checks are off, whatever the install flag says.
UpdateAutomation updateAutomation(bool checksAutomatically, bool installsAutomatically);

} // namespace Vorazar
