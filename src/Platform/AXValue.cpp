/*
 * Renders elements and attribute values as short text for logs and test output. The value form
 * picks one overload for the type the variant holds, and elements inside lists go through the same
 * element form as single ones.
 */
#include "Platform/AXValue.h"

#include <QStringList>

#include <ostream>

namespace Vorazar::Platform {

QString toString(AXElement element)
{
    return element.isNull() ? QStringLiteral("element(null)") : QStringLiteral("element(%1)").arg(element.id);
}

QString toString(const AXValue &value)
{
    // std::visit needs an overload for each alternative of AXValue, so a type added there must be
    // handled here too.
    struct Visitor {
        QString operator()(AXNull) const { return QStringLiteral("null"); }
        QString operator()(bool b) const { return b ? QStringLiteral("true") : QStringLiteral("false"); }
        QString operator()(std::int64_t n) const { return QString::number(n); }
        // Six significant digits at most: 1234567.0 reads "1.23457e+06", and 2.0 reads "2", just
        // like the integer.
        QString operator()(double d) const { return QString::number(d); }
        // The quotes tell the string "null" from an empty slot; quotes inside the text are not
        // escaped.
        QString operator()(const QString &s) const { return QLatin1Char('"') + s + QLatin1Char('"'); }
        QString operator()(Point p) const { return Vorazar::toString(p); }
        QString operator()(Size s) const { return Vorazar::toString(s); }
        QString operator()(const Rect &r) const { return Vorazar::toString(r); }
        QString operator()(AXElement e) const { return Platform::toString(e); }
        QString operator()(const AXElementList &list) const
        {
            QStringList parts;
            for (const auto &e : list)
                parts << Platform::toString(e);
            return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        QString operator()(AXError e) const { return QStringLiteral("error(%1)").arg(code(e)); }
    };
    return std::visit(Visitor{}, value);
}

void PrintTo(AXElement element, std::ostream *os) { *os << toString(element).toStdString(); }
void PrintTo(const AXValue &value, std::ostream *os) { *os << toString(value).toStdString(); }

} // namespace Vorazar::Platform
