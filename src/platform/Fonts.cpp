#include "Fonts.h"

#include <QFont>
#include <QStringList>

#include <initializer_list>

namespace fin {

void installFontSubstitutions()
{
    // Noto CJK draws 日 月 页 金 … with glyphs that a PDF's text layer names by
    // their Kangxi radicals, and its lines are 1.44 em tall against 宋体's
    // 1.0: it only fills in what the first face lacks.
    const QStringList ming{QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")};
    const QStringList hei{QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")};
    const struct
    {
        std::initializer_list<const char *> names;
        const QStringList &faces;
    } groups[] = {
        {{"宋体", "SimSun", "新宋体", "NSimSun", "仿宋", "FangSong"}, ming},
        {{"微软雅黑", "Microsoft YaHei", "黑体", "SimHei", "MS Sans Serif"}, hei},
    };
    for (const auto &group : groups) {
        for (const char *name : group.names) {
            const QString family = QString::fromUtf8(name);
            QFont::removeSubstitutions(family);
            QFont::insertSubstitutions(family, group.faces);
        }
    }
}

} // namespace fin
