#pragma once

#include <QString>

// What the clerk is told when the link to the database server breaks, as the
// tests expect it word for word.
namespace fin::test {

inline const QString kLostInPosting =
    QStringLiteral("与数据库的连接已断开，本次操作的内容都没有保存，请重新操作。");
inline const QString kLostAtCommit =
    QStringLiteral("提交时与数据库的连接断开了，无法确认本次操作是否已保存，请查看后再操作。");
inline const QString kNotSavedAtCommit =
    QStringLiteral("提交时与数据库的连接断开了；重新连接后查看，本次操作没有保存，请重新操作。");
inline const QString kReconnectFailed = QStringLiteral("与数据库的连接已断开，重新连接没有成功：");

} // namespace fin::test
