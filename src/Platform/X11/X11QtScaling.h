#pragma once

namespace Vorazar {

// Overlay panels are placed and painted in root pixels. Qt scales a whole process at once (by
// QT_SCREEN_SCALE_FACTORS, which KDE sets, QT_SCALE_FACTOR, or the desktop's Xft.dpi), and a
// scaled process maps a panel asked for at 200x200+100+100 at 400x400+200+200. Called before the
// Qt application exists, this keeps Qt at one device pixel per pixel for the whole process; text
// still follows the desktop's font DPI.
void keepQtAtDevicePixels();

} // namespace Vorazar
