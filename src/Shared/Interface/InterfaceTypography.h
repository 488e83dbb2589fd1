#pragma once

#include <QFont>
#include <QString>

namespace Vorazar {

// The four shared text roles.
enum class TypographyRole {
    sectionTitle,
    controlTitle,
    supporting,
    metadata,
};

QString toString(TypographyRole role);

// The base font scaled, keeping its family; a base sized in pixels stays in pixels.
QFont scaledFont(const QFont &base, double factor, QFont::Weight weight);

// The fonts of the four roles, derived once from a base font (the application's font in the
// views). Each owner (a window, a panel) makes one and hands it to its views; there is no
// shared instance.
//
//   sectionTitle  a title size (1.25 x the base), semibold
//   controlTitle  the body size, medium weight
//   supporting    a callout size (0.92 x the base)
//   metadata      a caption size (0.83 x the base)
class InterfaceTypography {
public:
    explicit InterfaceTypography(const QFont &base);

    const QFont &sectionTitle() const { return m_sectionTitle; }
    const QFont &controlTitle() const { return m_controlTitle; }
    const QFont &supporting() const { return m_supporting; }
    const QFont &metadata() const { return m_metadata; }
    const QFont &font(TypographyRole role) const;

private:
    QFont m_sectionTitle;
    QFont m_controlTitle;
    QFont m_supporting;
    QFont m_metadata;
};

} // namespace Vorazar
