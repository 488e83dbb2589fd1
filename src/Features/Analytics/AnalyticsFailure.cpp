#include "Features/Analytics/AnalyticsServiceInterface.h"

namespace Vorazar {

QString toString(AnalyticsFailure failure)
{
    switch (failure) {
    case AnalyticsFailure::supportDiagnostics:
        return QStringLiteral("supportDiagnostics");
    case AnalyticsFailure::launchAtLoginUpdate:
        break;
    }
    return QStringLiteral("launchAtLoginUpdate");
}

} // namespace Vorazar
