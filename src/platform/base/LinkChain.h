// platform/base: services every floor may use: messages, clock, shell, links, memory, DbError.
#pragma once

#include <QFileInfo>
#include <QString>

#include <optional>

namespace fin {

// The file a path finally names: path itself, or the end of its chain of
// symbolic links (each link's target read from the link's own folder); none
// when the chain loops or is too long.
std::optional<QFileInfo> linkChainEnd(const QString &path);

} // namespace fin
