/*
 * Builds and reads a flat department tree: fillDepartmentNodes writes one top-level item per
 * department with a hidden key of "$" plus its code, and departmentNode and departmentOfNode match
 * or strip that same prefix, so all three must agree on it.
 */
#include "DepartmentNodes.h"

#include "app/WindowUtils.h"

#include <QStyle>
#include <QTreeWidget>

namespace fin {

void fillDepartmentNodes(QTreeWidget &tree, const std::vector<CodeAndName> &departments)
{
    tree.clear();
    tree.setRootIsDecorated(false);
    const QIcon icon = cachedStandardIcon(QStyle::SP_DirIcon);
    for (const CodeAndName &d : departments) {
        auto *node = new QTreeWidgetItem(&tree, {d.code + QLatin1Char(' ') + d.name});
        node->setData(0, Qt::UserRole, QStringLiteral("$") + d.code);
        node->setIcon(0, icon);
    }
}

QTreeWidgetItem *departmentNode(const QTreeWidget &tree, const QString &code)
{
    const QString key = QStringLiteral("$") + code;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = tree.topLevelItem(i);
        if (node->data(0, Qt::UserRole).toString() == key) {
            return node;
        }
    }
    return nullptr;
}

QString departmentOfNode(const QTreeWidgetItem *node)
{
    // mid(1) drops the "$" that fillDepartmentNodes put in front; a null node, or one whose data
    // is empty, gives an empty code.
    return node ? node->data(0, Qt::UserRole).toString().mid(1) : QString();
}

} // namespace fin
