#include "Fonts.h"

#include <QFont>
#include <QStringList>

namespace fin {

void installFontSubstitutions()
{
    const QString serif = QStringLiteral("Noto Serif CJK SC");
    const QString sans = QStringLiteral("Noto Sans CJK SC");
    for (const char *name : {"宋体", "SimSun", "新宋体", "NSimSun", "仿宋", "FangSong"}) {
        QFont::insertSubstitution(QString::fromUtf8(name), serif);
    }
    for (const char *name : {"微软雅黑", "Microsoft YaHei", "黑体", "SimHei", "MS Sans Serif"}) {
        QFont::insertSubstitution(QString::fromUtf8(name), sans);
    }
}

} // namespace fin
