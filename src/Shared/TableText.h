#pragma once

#include <QString>

#include <string_view>

namespace Vorazar {

// The text of a case table's row (UTF-8 literals) as a QString.
inline QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

} // namespace Vorazar
