#pragma once

#include <QString>
#include <QStringView>

// The one place that names the application. A macro as well, so that logging category names can
// be built from it as string literals.
#define VORAZAR_BUNDLE_IDENTIFIER "app.vorazar.Vorazar"

namespace Vorazar::AppIdentity {

inline constexpr char bundleIdentifier[] = VORAZAR_BUNDLE_IDENTIFIER;

inline QString bundleIdentifierString() { return QStringLiteral(VORAZAR_BUNDLE_IDENTIFIER); }

// A reverse-DNS name: at least two dot-separated labels of ASCII letters, digits, '-' and '_',
// none empty, at most 255 characters. Such a name can be used as a file name: it holds no path
// separator, no "..", and cannot be "." or start with a dot.
bool isValidBundleIdentifier(QStringView identifier);

} // namespace Vorazar::AppIdentity
