/*
 * Derives four fonts from one base when the object is constructed, then hands out references to
 * them by role. Those references last only as long as the InterfaceTypography object.
 */
#include "Shared/Interface/InterfaceTypography.h"

namespace Vorazar {

QFont scaledFont(const QFont &base, double factor, QFont::Weight weight)
{
    QFont font = base;
    // Qt reports a size of -1 in the unit a font doesn't use, which tells the two apart. Pixel
    // sizes are whole: 13 at 0.83 is 10.79, rounded to 11, and never below 1.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * factor);
    else if (base.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(base.pixelSize() * factor)));
    font.setWeight(weight);
    return font;
}

QString toString(TypographyRole role)
{
    switch (role) {
    case TypographyRole::sectionTitle:
        return QStringLiteral("sectionTitle");
    case TypographyRole::controlTitle:
        return QStringLiteral("controlTitle");
    case TypographyRole::supporting:
        return QStringLiteral("supporting");
    case TypographyRole::metadata:
        return QStringLiteral("metadata");
    }
    return {};
}

InterfaceTypography::InterfaceTypography(const QFont &base)
    : m_sectionTitle(scaledFont(base, 1.25, QFont::DemiBold))
    , m_controlTitle(scaledFont(base, 1.0, QFont::Medium))
    , m_supporting(scaledFont(base, 0.92, QFont::Normal))
    , m_metadata(scaledFont(base, 0.83, QFont::Normal))
{
}

const QFont &InterfaceTypography::font(TypographyRole role) const
{
    switch (role) {
    case TypographyRole::sectionTitle:
        return m_sectionTitle;
    case TypographyRole::controlTitle:
        return m_controlTitle;
    case TypographyRole::supporting:
        return m_supporting;
    // Shares the final return, which also serves a value outside the enumeration.
    case TypographyRole::metadata:
        break;
    }
    return m_metadata;
}

} // namespace Vorazar
