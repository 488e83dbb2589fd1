#pragma once

#include <QUuid>
#include <QVariant>

#include <optional>

namespace Vorazar {

// The UUID a value holds as text in the 8-4-4-4-12 hexadecimal form (either letter case), or
// none for anything else: another type, braces, another length or a stray character.
std::optional<QUuid> uuidFromText(const QVariant &value);

} // namespace Vorazar
