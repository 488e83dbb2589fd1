/*
 * Switches Qt's scaling off through the environment and remembers the previous values for a later
 * restore.
 */
#include "Platform/X11/X11QtScaling.h"

#include <QByteArray>
#include <QtGlobal>

namespace Vorazar {

void SavedEnvironment::save(const char *name)
{
    // Unset is kept as nullopt, distinct from set but empty. Only the name's pointer is stored, so
    // it must outlive this object, as string literals do.
    m_values.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
}

void SavedEnvironment::restore() const
{
    for (const auto &[name, value] : m_values) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}

SavedEnvironment keepQtAtDevicePixels()
{
    SavedEnvironment user;
    for (const char *name : {"QT_SCREEN_SCALE_FACTORS", "QT_SCALE_FACTOR", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_USE_PHYSICAL_DPI", "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_ENABLE_HIGHDPI_SCALING"}) {
        user.save(name);
        qunsetenv(name);
    }
    // No factor derived from the screen's DPI either.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    return user;
}

} // namespace Vorazar
