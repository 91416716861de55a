#include "LinkChain.h"

namespace fin {

std::optional<QFileInfo> linkChainEnd(const QString &path)
{
    QFileInfo info(path);
    for (int hops = 0; info.isSymLink(); ++hops) {
        if (hops == 40) {
            return std::nullopt;
        }
        // symLinkTarget reads a relative target from the link's own folder.
        info = QFileInfo(info.symLinkTarget());
    }
    return info;
}

} // namespace fin
