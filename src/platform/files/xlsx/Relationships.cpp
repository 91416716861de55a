/*
 * Reads and edits an xlsx package's relationship parts and its content-types part as text, and
 * follows relationships to find what a part reaches. readRelationships scans a part's .rels for
 * its Relationship entries, keeping each entry's span in the text and the point just before the
 * root's closing tag. add and remove then splice that held text. ContentTypes does the same for
 * Override entries. reachableParts walks the relationships breadth-first from a part.
 */
#include "Relationships.h"

#include "WorkbookError.h"
#include "XmlScan.h"

#include <QDir>
#include <QUrl>

#include <deque>

namespace fin::xlsx {

// The rels part sits in a _rels folder beside its part: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels". With no slash, lastIndexOf gives -1, so "a.xml" gives
// "_rels/a.xml.rels".
QString relsNameOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) +
           QStringLiteral(".rels");
}

// A target starting with "/" is taken from the package root with the slash dropped. Any other
// target is relative to the owner's folder: owner "xl/workbook.xml" with target
// "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml". cleanPath folds any "../".
QString resolvePart(const QString &owner, const QString &target)
{
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    if (decoded.startsWith(u'/')) {
        return QDir::cleanPath(decoded.mid(1));
    }
    return QDir::cleanPath(owner.left(owner.lastIndexOf(u'/') + 1) + decoded);
}

// Matches on the end of the Type URI and returns the first such entry in document order.
const Relationship *Relationships::ofType(QStringView suffix) const
{
    for (const Relationship &r : list) {
        if (r.type.endsWith(suffix)) {
            return &r;
        }
    }
    return nullptr;
}

const Relationship *Relationships::byId(const QString &id) const
{
    for (const Relationship &r : list) {
        if (r.id == id) {
            return &r;
        }
    }
    return nullptr;
}

// Starts one past the count and steps over taken ids: with rId1 and rId3 held, it tries rId3 and
// then gives rId4.
QString Relationships::newId() const
{
    int n = static_cast<int>(list.size()) + 1;
    while (byId(QStringLiteral("rId%1").arg(n))) {
        ++n;
    }
    return QStringLiteral("rId%1").arg(n);
}

void Relationships::add(const QString &id, const QString &type, const QString &target,
                        const QString &path)
{
    // With no rels part, or a root that closed itself so no insertion point was found, there is
    // nowhere to add, so the workbook is reported damaged.
    if (!xml || insertAt < 0) {
        throw damaged(path, relsName);
    }
    xml->insert(insertAt, element(prefix, QStringLiteral("Relationship"),
                                  {{QStringLiteral("Id"), id},
                                   {QStringLiteral("Type"), type},
                                   {QStringLiteral("Target"), target}}));
}

void Relationships::remove(const Relationship &r)
{
    // Cuts out the element's text using the span recorded when it was read.
    xml->replace(r.start, r.end - r.start, {});
}

Relationships readRelationships(const SourcePackage &pkg, const QString &owner)
{
    Relationships rels;
    rels.relsName = relsNameOf(owner);
    if (!pkg.has(rels.relsName)) {
        return rels;
    }
    rels.xml.emplace(pkg.read(rels.relsName), rels.relsName, pkg.path());
    XmlScan scan(rels.xml->text(), rels.relsName, pkg.path());
    while (scan.next()) {
        // Depth 1 is the root. Its prefix is kept so added entries share its namespace prefix, and
        // its closing tag's start is where new entries go.
        if (scan.isStart() && scan.depth() == 1) {
            rels.prefix = scan.prefix();
        } else if (scan.isEnd() && scan.depth() == 1 && !scan.selfClosing()) {
            rels.insertAt = scan.tagStart();
        } else if (scan.isStart(u"Relationship") && scan.depth() == 2) {
            Relationship r;
            r.id = scan.attr(u"Id");
            r.type = scan.attr(u"Type");
            // External targets are not package parts, so their part stays empty, and
            // reachableParts skips them.
            if (scan.attr(u"TargetMode") != u"External") {
                r.part = resolvePart(owner, scan.attr(u"Target"));
            }
            r.start = scan.tagStart();
            scan.skipElement();
            r.end = scan.tagEnd();
            rels.list.push_back(r);
        }
    }
    return rels;
}

ContentTypes::ContentTypes(const SourcePackage &pkg)
    : m_xml(pkg.read(Name), Name, pkg.path())
{
    XmlScan scan(m_xml.text(), Name, pkg.path());
    while (scan.next()) {
        if (scan.isStart() && scan.depth() == 1) {
            m_prefix = scan.prefix();
        } else if (scan.isStart(u"Override") && scan.depth() == 2) {
            // PartName is absolute, so resolving it against an empty owner only drops the leading
            // slash.
            const QString part = partKey(resolvePart({}, scan.attr(u"PartName")));
            const qsizetype start = scan.tagStart();
            scan.skipElement();
            m_overrides.insert(part, {start, scan.tagEnd()});
        } else if (scan.isEnd() && scan.depth() == 1 && !scan.selfClosing()) {
            m_insertAt = scan.tagStart();
        }
    }
    // Unlike a rels part, the content-types part must have a root that is not self-closed, since
    // every added Override needs a place to go.
    if (m_insertAt < 0) {
        throw damaged(pkg.path(), Name);
    }
}

void ContentTypes::add(const QString &part, const QString &type)
{
    m_xml.insert(m_insertAt, element(m_prefix, QStringLiteral("Override"),
                                     {{QStringLiteral("PartName"), u'/' + part},
                                      {QStringLiteral("ContentType"), type}}));
}

void ContentTypes::remove(const QString &part)
{
    const auto it = m_overrides.constFind(partKey(part));
    if (it != m_overrides.cend()) {
        m_xml.replace(it->first, it->second - it->first, {});
    }
}

// Parts in stop are still listed when reached, but their own relationships are not followed. The
// owner itself is listed only if some relationship leads back to it.
QSet<QString> reachableParts(const SourcePackage &pkg, const QString &owner,
                             const QSet<QString> &stop)
{
    QSet<QString> seen;
    std::deque<QString> queue{owner};
    while (!queue.empty()) {
        const QString part = queue.front();
        queue.pop_front();
        if (stop.contains(partKey(part))) {
            continue;
        }
        for (const Relationship &r : readRelationships(pkg, part).list) {
            if (!r.part.isEmpty() && !seen.contains(partKey(r.part))) {
                seen.insert(partKey(r.part));
                queue.push_back(r.part);
            }
        }
    }
    return seen;
}

} // namespace fin::xlsx
