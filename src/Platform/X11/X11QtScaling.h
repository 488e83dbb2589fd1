#pragma once

#include <QByteArray>

#include <optional>
#include <utility>
#include <vector>

namespace Vorazar {

// The values of some environment variables as they were, to be put back.
class SavedEnvironment {
public:
    void save(const char *name);
    // Puts every saved variable back as it was, set or unset.
    void restore() const;

private:
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_values;
};

// Overlay panels are placed and painted in root pixels. Qt scales a whole process at once (by
// QT_SCREEN_SCALE_FACTORS, which KDE sets, QT_SCALE_FACTOR, or the desktop's Xft.dpi), and a
// scaled process maps a panel asked for at 200x200+100+100 at 400x400+200+200. Called before the
// Qt application exists, this keeps Qt at one device pixel per pixel for the whole process; text
// still follows the desktop's font DPI. Qt reads these variables once, as the application is
// made: the answer puts the user's own values back after that, for the programs we start.
[[nodiscard]] SavedEnvironment keepQtAtDevicePixels();

} // namespace Vorazar
