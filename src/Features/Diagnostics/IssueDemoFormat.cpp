#include "Features/Diagnostics/IssueDemoFormat.h"

#include <QJsonDocument>

namespace Vorazar::IssueDemoFormat {

// Qt keeps object members sorted by key and never escapes "/", which is the form both need.
QByteArray document(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Indented); }

QByteArray line(const QJsonObject &object)
{
    QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    bytes.append('\n');
    return bytes;
}

} // namespace Vorazar::IssueDemoFormat
