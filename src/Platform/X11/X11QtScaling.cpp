#include "Platform/X11/X11QtScaling.h"

#include <QByteArray>
#include <QtGlobal>

namespace Vorazar {

void keepQtAtDevicePixels()
{
    for (const char *name : {"QT_SCREEN_SCALE_FACTORS", "QT_SCALE_FACTOR", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_USE_PHYSICAL_DPI", "QT_SCALE_FACTOR_ROUNDING_POLICY"})
        qunsetenv(name);
    // No factor derived from the screen's DPI either.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

} // namespace Vorazar
