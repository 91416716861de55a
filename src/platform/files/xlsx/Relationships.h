// platform/files/xlsx: reading and patching .xlsx packages, and the sheet model they hold.
#pragma once

#include "SourcePackage.h"
#include "XmlText.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// How the parts of a package find each other: relationships parts and the
// content types part, read and edited in place.
namespace fin::xlsx {

inline const QString MainNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
inline const QString RelationshipsNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
inline const QString StrictRelationshipsNamespace =
    QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships");
inline const QString WorksheetContentType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
inline const QString StylesContentType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");

// "xl/worksheets/sheet1.xml" -> "xl/worksheets/_rels/sheet1.xml.rels"; the
// package's own relationships for "".
QString relsNameOf(const QString &part);

// The part a relationship of owner points to, as a name in the zip: a
// percent-encoded target decoded, a target from the root ("/xl/...") taken
// from there, "../" resolved.
QString resolvePart(const QString &owner, const QString &target);

struct Relationship
{
    QString id;
    QString type;
    QString part;        // the target as a part name; empty for an outside target
    qsizetype start = 0; // the <Relationship> element in the part's text
    qsizetype end = 0;
};

// A relationships part: the relationships of its owner part.
struct Relationships
{
    QString relsName;
    std::optional<XmlText> xml; // none when the owner has no relationships part
    std::vector<Relationship> list;
    QString prefix;
    qsizetype insertAt = -1; // where a new relationship goes

    // The first relationship whose type ends in suffix ("/styles"), or null.
    const Relationship *ofType(QStringView suffix) const;
    const Relationship *byId(const QString &id) const;
    // "rIdN" for the first N from the count on that is not taken.
    QString newId() const;
    // Throws WorkbookError naming path when there is no part to add to.
    void add(const QString &id, const QString &type, const QString &target, const QString &path);
    void remove(const Relationship &r);
};

// The relationships of owner ("" for the package's own); none when it has no
// relationships part.
Relationships readRelationships(const SourcePackage &pkg, const QString &owner);

// [Content_Types].xml, with the overrides for single parts.
class ContentTypes
{
public:
    explicit ContentTypes(const SourcePackage &pkg);

    void add(const QString &part, const QString &type);
    // Takes out the part's override, if it has one.
    void remove(const QString &part);
    const XmlText &xml() const { return m_xml; }

    static inline const QString Name = QStringLiteral("[Content_Types].xml");

private:
    XmlText m_xml;
    QString m_prefix;
    QHash<QString, std::pair<qsizetype, qsizetype>> m_overrides;
    qsizetype m_insertAt = -1;
};

// Every part reachable through relationships from owner (by partKey), not
// going on from the parts in stop.
QSet<QString> reachableParts(const SourcePackage &pkg, const QString &owner,
                             const QSet<QString> &stop);

} // namespace fin::xlsx
