#include "Fonts.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFont>
#include <QFontInfo>
#include <QLibrary>
#include <QStringList>

#include <initializer_list>

namespace fin {

namespace {

// AR PL UMing's grey, anti-aliased rasterisation at small sizes smears the
// strokes that tell 未 from 末 and 银 from 眼 into the same shapes; drawn in
// black and white they stay apart. The rule reaches every font the screen
// draws in that face up to 16 pixels; printers and PDF files draw far larger
// pixel sizes, and a PDF keeps the outlines, so pages and their metrics are
// left as they are. Fontconfig is the library the platform's font database
// itself uses, loaded here rather than linked.
void drawSmallSongInBlackAndWhite()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    using GetCurrent = void *(*)();
    using LoadFromMemory = int (*)(void *, const unsigned char *, int);
    QLibrary fontconfig(QStringLiteral("fontconfig"), 1);
    const auto current = reinterpret_cast<GetCurrent>(fontconfig.resolve("FcConfigGetCurrent"));
    const auto load =
        reinterpret_cast<LoadFromMemory>(fontconfig.resolve("FcConfigParseAndLoadFromMemory"));
    if (!current || !load) {
        return;
    }
    static const char rule[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <match target="font">
    <test name="family" compare="contains"><string>AR PL UMing</string></test>
    <test name="pixelsize" compare="less_eq"><double>16</double></test>
    <edit name="antialias" mode="assign"><bool>false</bool></edit>
  </match>
</fontconfig>
)";
    if (void *config = current()) {
        load(config, reinterpret_cast<const unsigned char *>(rule), 1);
    }
}

const QString ZenHei = QStringLiteral("WenQuanYi Zen Hei");

// Gives each date box that is about to be shown in Zen Hei the Latin face first.
// Only the face is set on the box: its size and the rest still follow its
// window.
class DateBoxFaces final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto *box = qobject_cast<QDateTimeEdit *>(watched);
                box && QFontInfo(box->font()).family() == ZenHei) {
                QFont faces;
                faces.setFamilies({QStringLiteral("DejaVu Sans"), ZenHei});
                box->setFont(faces);
            }
        }
        return false;
    }
};

void drawDateBoxesInALatinFace()
{
    static QApplication *done = nullptr;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || app == done) {
        return;
    }
    done = app;
    app->installEventFilter(new DateBoxFaces(app));
}

} // namespace

void installFontSubstitutions()
{
    drawSmallSongInBlackAndWhite();
    drawDateBoxesInALatinFace();
    // Noto CJK draws 日 月 页 金 … with glyphs that a PDF's text layer names by
    // their Kangxi radicals, and its lines are 1.44 em tall against 宋体's
    // 1.0: it only fills in what the first face lacks.
    const QStringList ming{QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")};
    const QStringList hei{ZenHei, QStringLiteral("Noto Sans CJK SC")};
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
