#pragma once

#include "Shared/AppVersion.h"
#include "Shared/Interface/InterfaceTypography.h"

#include <QWidget>

class QLabel;

namespace Vorazar {

// The running copy's version: the version in large type with its channel badge, the build label
// under it and, in the development copy, the word "Development". Trailing-aligned, selectable,
// one accessibility element.
class AppVersionView : public QWidget {
public:
    AppVersionView(AppVersion version, bool isDevelopment, const InterfaceTypography &typography,
                   QWidget *parent = nullptr);

    const AppVersion &version() const { return m_version; }
    // The texts shown, top to bottom (the badge after the version).
    QStringList shownTexts() const;

private:
    AppVersion m_version;
    QList<QLabel *> m_labels;
};

} // namespace Vorazar
