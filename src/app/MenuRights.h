#pragma once

#include "platform/db/Database.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace fin {

// One menu entry allowed (true) or denied (false) by a permission group granted
// to a post.
struct MenuRight
{
    QString formName;
    bool enabled = false;
};

// The entries the blanket disabling passes over: log-off, exit, the About group.
bool isExemptMenuName(const QString &name);

// The rights rows of a post (granted groups only, 授权 = 1), in ascending Popedom
// order so that a grant is applied after a denial. Throws DbError, also for a row
// whose FormName or Popedom is empty.
std::vector<MenuRight> readMenuRights(Database &db, const QString &postCode);

// The menu controls left enabled: exempt names start enabled and every other one
// disabled, then each right sets the state of the control it names, in order.
// Names that match no control do nothing.
QSet<QString> enabledMenuNames(const QStringList &menuNames, const std::vector<MenuRight> &rights);

// Both steps for a post.
QSet<QString> postMenuRights(Database &db, const QString &postCode, const QStringList &menuNames);

} // namespace fin
