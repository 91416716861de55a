#include "WorkbookPackage.h"

#include "FileErrors.h"
#include "Relationships.h"
#include "Sheet.h"
#include "SheetPart.h"
#include "StyleSheet.h"
#include "WorkbookError.h"
#include "WorkbookPart.h"
#include "XmlText.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/file.h>
#endif

namespace fin {

namespace xlsx {
namespace {

// zlib's usual level, as new workbooks get (libzip's own default is the
// slowest).
constexpr zip_uint32_t DeflateLevel = 6;

// A part written anew: its bytes, or the file that holds them.
struct NewPart
{
    QByteArray bytes;
    QString file;
};

// The new package: every part of the old one in its order, copied as it is
// stored unless it is replaced or dropped, then the added parts.
void writePackage(const SourcePackage &pkg, const QString &file,
                  const QHash<QString, NewPart> &replaced, const QSet<QString> &dropped,
                  const std::vector<std::pair<QString, NewPart>> &added)
{
    int error = 0;
    zip_t *out = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!out) {
        zip_error_t opening;
        zip_error_init_with_code(&opening, error);
        const QString why = zipWriteReason(&opening);
        zip_error_fini(&opening);
        throw WorkbookWriteError(pkg.path(), why);
    }
    const auto fail = [&] {
        QString why = zipWriteReason(zip_get_error(out));
        zip_discard(out);
        // A part of the workbook that does not read whole as it is stored
        // (a damaged picture) stops the copy: the workbook is at fault.
        for (int i = 0; i < pkg.count(); ++i) {
            if (const auto damaged = storedPartFault(pkg.path(), pkg.name(i))) {
                why = damagedWorkbookReason(pkg.path(), damaged->part);
                break;
            }
        }
        return WorkbookWriteError(pkg.path(), why);
    };
    const auto addPart = [&](const QByteArray &name, const NewPart &part) {
        zip_source_t *source =
            part.file.isEmpty()
                ? zip_source_buffer(out, part.bytes.constData(), part.bytes.size(), 0)
                : zip_source_file(out, QFile::encodeName(part.file).constData(), 0, -1);
        const zip_int64_t i = source ? zip_file_add(out, name.constData(), source, 0) : -1;
        if (i < 0) {
            if (source) {
                zip_source_free(source);
            }
            throw fail();
        }
        zip_set_file_compression(out, i, ZIP_CM_DEFLATE, DeflateLevel);
    };
    for (int i = 0; i < pkg.count(); ++i) {
        const QString key = partKey(pkg.name(i));
        if (dropped.contains(key)) {
            continue;
        }
        const auto it = replaced.constFind(key);
        if (it != replaced.cend()) {
            addPart(pkg.rawName(i), *it);
            continue;
        }
        zip_source_t *source = zip_source_zip(out, pkg.zip(), i, 0, 0, -1);
        if (!source || zip_file_add(out, pkg.rawName(i).constData(), source, 0) < 0) {
            if (source) {
                zip_source_free(source);
            }
            throw fail();
        }
    }
    for (const auto &[name, part] : added) {
        addPart(name.toUtf8(), part);
    }
    if (zip_close(out) != 0) {
        throw fail();
    }
}

// One export into an existing package: what is replaced, dropped and added.
class PackagePatch
{
public:
    PackagePatch(const QString &path, const Sheet &sheet, const StreamedRows *more,
                 const InflateLimits &limits)
        : m_pkg(path, limits)
        , m_sheet(sheet)
        , m_more(more)
    {
        if (!m_pkg.has(ContentTypes::Name) || !m_pkg.has(QStringLiteral("_rels/.rels"))) {
            throw notAWorkbook(path);
        }
        const Relationships root = readRelationships(m_pkg, {});
        const Relationship *main = root.ofType(u"/officeDocument");
        if (!main || !m_pkg.has(main->part)) {
            throw notAWorkbook(path);
        }
        m_workbookName = main->part;
        m_folder = m_workbookName.left(m_workbookName.lastIndexOf(u'/') + 1);
        m_wb = readWorkbookPart(m_pkg, m_workbookName);
        m_rels = readRelationships(m_pkg, m_workbookName);
        m_types.emplace(m_pkg);
        const bool strict = m_wb.mainNamespace.startsWith(u"http://purl.oclc.org/");
        m_relType = (strict ? StrictRelationshipsNamespace : RelationshipsNamespace) + u'/';
    }

    WrittenPackage write(const QString &file)
    {
        const int target = findSheet();
        SheetProperties props;
        if (target >= 0) {
            props = replaceSheet(m_wb.sheets[target]);
        } else {
            addSheet();
        }
        const int tab = target >= 0 ? target : static_cast<int>(m_wb.sheets.size());
        openOn(tab);
        writeSheetAndStyles(props, file);
        put(m_workbookName, m_wb.xml->bytes());
        if (m_rels.xml && m_rels.xml->changed()) {
            put(m_rels.relsName, m_rels.xml->bytes());
        }
        if (m_types->xml().changed()) {
            put(ContentTypes::Name, m_types->xml().bytes());
        }
        writePackage(m_pkg, file, m_replaced, m_dropped, m_added);
        WrittenPackage written;
        written.parts.emplace();
        for (auto it = m_replaced.cbegin(); it != m_replaced.cend(); ++it) {
            written.parts->insert(it.key());
        }
        for (const auto &[name, part] : m_added) {
            written.parts->insert(partKey(name));
        }
        written.sheets.emplace(partKey(m_sheetName), m_sheetRows);
        written.source = m_pkg.path();
        return written;
    }

private:
    // The sheet of that name, or -1 when there is none.
    int findSheet() const
    {
        int found = -1;
        for (int i = 0; i < static_cast<int>(m_wb.sheets.size()); ++i) {
            const SheetEntry &s = m_wb.sheets[i];
            if (s.name == m_sheet.name()) {
                found = i;
            } else if (s.name.compare(m_sheet.name(), Qt::CaseInsensitive) == 0) {
                throw WorkbookError(
                    QStringLiteral("工作簿中已有同名的工作表（不区分大小写）：%1").arg(s.name));
            }
        }
        return found;
    }

    // Clears the way for the sheet's new part; what the sheet keeps of the old.
    SheetProperties replaceSheet(const SheetEntry &s)
    {
        const Relationship *r = m_rels.byId(s.relId);
        if (!r || r->part.isEmpty() || !m_pkg.has(r->part)) {
            throw damaged(m_pkg.path(), s.name);
        }
        if (!r->type.endsWith(u"/worksheet")) {
            throw WorkbookError(
                QStringLiteral("工作簿中的“%1”不是工作表，无法写入：%2").arg(s.name, m_pkg.path()));
        }
        m_sheetName = r->part;
        if (s.hidden) {
            const QString tag = m_wb.xml->text().mid(s.start, s.end - s.start);
            m_wb.xml->replace(s.start, tag.size(), withoutAttribute(tag, QStringLiteral("state")));
        }
        // Old pictures, comments, tables and the like go with the old content,
        // unless something else in the workbook uses them too.
        const QString oldRels = relsNameOf(m_sheetName);
        if (m_pkg.has(oldRels)) {
            const QString sheetKey = partKey(m_sheetName);
            const QSet<QString> kept = reachableParts(m_pkg, {}, {sheetKey});
            for (const QString &part : reachableParts(m_pkg, m_sheetName, {})) {
                if (!kept.contains(part) && part != sheetKey) {
                    drop(part);
                    m_dropped.insert(partKey(relsNameOf(part)));
                }
            }
            m_dropped.insert(partKey(oldRels));
        }
        // Formulas of the old content leave the calculation chain: without it
        // the spreadsheet builds it anew, and it recalculates on opening.
        if (const Relationship *chain = m_rels.ofType(u"/calcChain")) {
            drop(chain->part);
            m_rels.remove(*chain);
        }
        const QString recalculate = QStringLiteral("fullCalcOnLoad");
        if (m_wb.calcStart >= 0) {
            const QString tag = m_wb.xml->text().mid(m_wb.calcStart, m_wb.calcEnd - m_wb.calcStart);
            m_wb.xml->replace(m_wb.calcStart, tag.size(),
                              withAttribute(tag, recalculate, QStringLiteral("1")));
        } else {
            m_wb.xml->insert(m_wb.afterCalc, element(m_wb.prefix, QStringLiteral("calcPr"),
                                                     {{recalculate, QStringLiteral("1")}}));
        }
        return readSheetProperties(m_pkg, m_sheetName);
    }

    // Lists a new sheet after the last one.
    void addSheet()
    {
        int n = static_cast<int>(m_wb.sheets.size()) + 1;
        while (m_pkg.has(m_folder + QStringLiteral("worksheets/sheet%1.xml").arg(n))) {
            ++n;
        }
        const QString target = QStringLiteral("worksheets/sheet%1.xml").arg(n);
        m_sheetName = m_folder + target;
        int sheetId = 0;
        for (const SheetEntry &s : m_wb.sheets) {
            sheetId = std::max(sheetId, s.sheetId);
        }
        const QString id = m_rels.newId();
        m_rels.add(id, m_relType + QStringLiteral("worksheet"), target, m_pkg.path());
        const QString relPrefix = m_wb.relPrefix.isEmpty() ? QStringLiteral("r") : m_wb.relPrefix;
        Attributes attrs = {{QStringLiteral("name"), m_sheet.name()},
                            {QStringLiteral("sheetId"), QString::number(sheetId + 1)},
                            {qualified(relPrefix, QStringLiteral("id")), id}};
        if (m_wb.relPrefix.isEmpty()) {
            attrs.push_back({QStringLiteral("xmlns:r"), m_relType.chopped(1)});
        }
        m_wb.xml->insert(m_wb.sheetsEndAt, element(m_wb.prefix, QStringLiteral("sheet"), attrs));
        m_types->add(m_sheetName, WorksheetContentType);
    }

    // The workbook opens on tab, and only it is selected: were two selected,
    // the spreadsheet would open them grouped, and an edit would change both.
    void openOn(int tab)
    {
        if (m_wb.viewStart >= 0) {
            QString tag = m_wb.xml->text().mid(m_wb.viewStart, m_wb.viewEnd - m_wb.viewStart);
            const std::optional<QString> first = attributeValue(tag, QStringLiteral("firstSheet"));
            if (first && first->toInt() > tab) {
                tag = withAttribute(tag, QStringLiteral("firstSheet"), QString::number(tab));
            }
            m_wb.xml->replace(
                m_wb.viewStart, m_wb.viewEnd - m_wb.viewStart,
                withAttribute(tag, QStringLiteral("activeTab"), QString::number(tab)));
        } else {
            m_wb.xml->insert(
                m_wb.sheetsStart,
                element(m_wb.prefix, QStringLiteral("bookViews"), {},
                        element(m_wb.prefix, QStringLiteral("workbookView"),
                                {{QStringLiteral("activeTab"), QString::number(tab)}})));
        }
        for (const SheetEntry &s : m_wb.sheets) {
            const Relationship *r = m_rels.byId(s.relId);
            if (!r || r->part.isEmpty() || partKey(r->part) == partKey(m_sheetName) ||
                !m_pkg.has(r->part)) {
                continue;
            }
            if (const std::optional<QByteArray> part = deselected(m_pkg, r->part)) {
                put(r->part, *part);
            }
        }
    }

    // The sheet's part, and the formats of its cells and rows appended to the
    // stylesheet as far as it lacks them; a workbook without one gets one.
    void writeSheetAndStyles(const SheetProperties &props, const QString &file)
    {
        const Relationship *rel = m_rels.ofType(u"/styles");
        const bool has = rel && !rel->part.isEmpty() && m_pkg.has(rel->part);
        const QString name = has ? rel->part : m_folder + QStringLiteral("styles.xml");
        StyleSheet styles(has ? XmlText(m_pkg.read(name), name, m_pkg.path())
                              : XmlText(QString::fromUtf8(DefaultStyles), name),
                          m_pkg.path());
        // The looks in the order the stylesheet first meets them: the
        // sheet's, the streamed rows', the rows', then the number formats
        // as the cells ask for them.
        std::vector<CellStyle> looks = m_sheet.styles();
        PartFormats formats;
        if (m_more && m_more->rows > 0 && m_more->columns > 0 && !m_more->style.isDefault()) {
            const auto it = std::find(looks.begin(), looks.end(), m_more->style);
            formats.streamedLook = static_cast<int>(it - looks.begin());
            if (it == looks.end()) {
                looks.push_back(m_more->style);
            }
        }
        for (const CellStyle &s : looks) {
            formats.looks.push_back(styles.format(s));
        }
        for (const auto &[row, style] : m_sheet.rowStyles()) {
            formats.rows.emplace(row, styles.format(style));
        }
        std::map<std::pair<int, QString>, int> numberFormats;
        formats.numberFormatOf = [&](int look, const QString &code) {
            const auto [it, added] = numberFormats.try_emplace({look, code}, 0);
            if (added) {
                CellStyle s = look >= 0 ? looks[look] : CellStyle();
                s.numberFormat = code;
                it->second = styles.format(s);
            }
            return it->second;
        };
        // The sheet's part (a long list's is tens of MB) goes to a file of
        // its own beside the new package as it is made, and from there into
        // the package.
        m_sheetFile = std::make_unique<QTemporaryFile>(QFileInfo(file).absolutePath() +
                                                       QStringLiteral("/.sheet-XXXXXX.xml"));
        errno = 0;
        if (!m_sheetFile->open()) {
            const int error = errno;
            throw WorkbookWriteError(m_pkg.path(), deviceWriteReason(*m_sheetFile, error));
        }
#ifdef Q_OS_UNIX
        // Locked while it is written: no other desk takes it for one a desk
        // stopped part-way left behind.
        if (::flock(m_sheetFile->handle(), LOCK_EX | LOCK_NB) != 0) {
            // Where the file system has no such locks, its age alone tells.
        }
#endif
        m_sheetRows = writeSheetPart(*m_sheetFile, m_pkg.path(), m_sheet, m_more, formats, props,
                                     m_wb.mainNamespace);
        put(m_sheetName, NewPart{{}, m_sheetFile->fileName()});
        const XmlText &xml = styles.finish();
        if (!has) {
            m_rels.add(m_rels.newId(), m_relType + QStringLiteral("styles"),
                       name.mid(m_folder.size()), m_pkg.path());
            m_types->add(name, StylesContentType);
        }
        if (xml.changed() || !has) {
            put(name, xml.bytes());
        }
    }

    // The part's new bytes, in place of the old or added after them.
    void put(const QString &part, const QByteArray &bytes)
    {
        put(part, NewPart{bytes, {}});
    }
    void put(const QString &part, const NewPart &written)
    {
        if (m_pkg.has(part)) {
            m_replaced.insert(partKey(part), written);
        } else {
            m_added.push_back({part, written});
        }
    }

    void drop(const QString &part)
    {
        m_dropped.insert(partKey(part));
        m_types->remove(part);
    }

    SourcePackage m_pkg;
    const Sheet &m_sheet;
    const StreamedRows *m_more;
    QString m_workbookName;
    QString m_folder; // the workbook part's
    WorkbookPart m_wb;
    Relationships m_rels;
    std::optional<ContentTypes> m_types;
    QString m_relType;     // the relationship types' common start
    QString m_sheetName;   // the sheet's part
    SheetRows m_sheetRows; // the rows written into it
    QHash<QString, NewPart> m_replaced;
    QSet<QString> m_dropped;
    std::vector<std::pair<QString, NewPart>> m_added;
    std::unique_ptr<QTemporaryFile> m_sheetFile; // the sheet's part, until the package is written
};

} // namespace
} // namespace xlsx

xlsx::WrittenPackage patchWorkbookPackage(const QString &path, const QString &file,
                                          const Sheet &sheet, const InflateLimits &limits,
                                          const StreamedRows *more)
{
    return xlsx::PackagePatch(path, sheet, more, limits).write(file);
}

} // namespace fin
