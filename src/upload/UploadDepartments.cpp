/*
 * Loads the departments for the upload window's tree and keeps the tree's tick rules. Ticking
 * cascades to a node's whole subtree, and a ticked node naming the exclusive centre clears every
 * other tick. Every change made here runs under a QSignalBlocker, so the tree emits no signals for
 * the check states set by this code.
 */
#include "UploadDepartments.h"

#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>

namespace fin {

const QString UploadTreeTicks::ExclusiveCentre = QStringLiteral("Selbrin中心");

std::vector<DepartmentTreeEntry> loadUploadDepartments(Database &db)
{
    // The length and parent-code ordering expressions come from the dialect. The l.终止日期 IS NULL
    // test also passes departments with no link, because the LEFT JOIN leaves l's columns NULL.
    const QString len = db.dialect().length(QStringLiteral("d.职能部门编号"));
    RowCursor q = db.query(QStringLiteral("SELECT d.职能部门编号, d.职能部门名称, l.上级部门编号"
                                          " FROM 职能部门new d LEFT JOIN 上级部门new l"
                                          " ON d.职能部门编号 = l.职能部门编号"
                                          " WHERE d.终止日期 IS NULL AND l.终止日期 IS NULL"
                                          " ORDER BY %1, d.职能部门编号, %2")
                               .arg(len, db.dialect().orderKey(QStringLiteral("l.上级部门编号"))));
    std::vector<DepartmentTreeEntry> entries;
    while (q.next()) {
        DepartmentTreeEntry e;
        e.code = variantToText(q.value(0));
        // Only CR LF pairs are stripped from the name; a lone line feed stays.
        e.name = variantToText(q.value(1)).remove(QStringLiteral("\r\n"));
        e.parentCode = variantToText(q.value(2));
        entries.push_back(e);
    }
    return entries;
}

void UploadTreeTicks::untickAll()
{
    for (QTreeWidgetItemIterator it(&m_tree); *it; ++it) {
        (*it)->setCheckState(0, Qt::Unchecked);
    }
}

void UploadTreeTicks::nodeChecked(QTreeWidgetItem *node)
{
    const QSignalBlocker block(&m_tree);
    const Qt::CheckState state = node->checkState(0);
    // Applies the node's own new state to every descendant, depth first.
    std::function<void(QTreeWidgetItem *)> cascade = [&](QTreeWidgetItem *parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            parent->child(i)->setCheckState(0, state);
            cascade(parent->child(i));
        }
    };
    cascade(node);

    // A ticked centre becomes the exclusive node. An unticked centre ends exclusivity and returns,
    // leaving the other ticks as the cascade set them.
    const bool centre = node->text(0).contains(ExclusiveCentre);
    if (centre && state == Qt::Checked) {
        m_exclusive = node;
    } else if (centre) {
        m_exclusive = nullptr;
        return;
    }
    // While a centre is exclusive, any other change is undone: all ticks are cleared and only the
    // centre is ticked again. Ticking the centre itself also clears the subtree the cascade just
    // ticked.
    if (m_exclusive) {
        untickAll();
        m_exclusive->setCheckState(0, Qt::Checked);
    }
}

void UploadTreeTicks::selectAll(bool ticked)
{
    const QSignalBlocker block(&m_tree);
    if (!ticked) {
        untickAll();
        m_exclusive = nullptr;
        return;
    }
    // Centres are skipped, so select-all never starts exclusivity; m_exclusive is left as it was.
    for (QTreeWidgetItemIterator it(&m_tree); *it; ++it) {
        if (!(*it)->text(0).contains(ExclusiveCentre)) {
            (*it)->setCheckState(0, Qt::Checked);
        }
    }
}

std::vector<QTreeWidgetItem *> UploadTreeTicks::tickedNodes() const
{
    std::vector<QTreeWidgetItem *> out;
    for (QTreeWidgetItemIterator it(&m_tree); *it; ++it) {
        if ((*it)->checkState(0) == Qt::Checked) {
            out.push_back(*it);
        }
    }
    return out;
}

} // namespace fin
