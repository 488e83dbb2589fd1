#pragma once

#include "Features/Settings/SettingsOperationalStatus.h"

#include <QWidget>

class QLabel;

namespace Vorazar {

// A 7-point dot in the status colour, with the status title beside it unless hidden. For
// assistive technology it is one element, "Status: " and the title.
class StatusIndicator : public QWidget {
public:
    explicit StatusIndicator(SettingsOperationalStatus status, bool showsTitle = true, QWidget *parent = nullptr);

    void setStatus(SettingsOperationalStatus status);
    SettingsOperationalStatus status() const { return m_status; }

    static QColor color(SettingsOperationalStatus status);

private:
    SettingsOperationalStatus m_status;
    QWidget *m_dot;
    QLabel *m_title = nullptr;
};

} // namespace Vorazar
