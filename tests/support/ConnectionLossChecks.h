#pragma once

#include "support/FailingDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace fin::test {

// Posts once for each way the answer to COMMIT can be lost on the way back:
// the server rolled the transaction back, cannot be reached again, or
// committed it. post runs the posting over the failing connection and checks
// what a saved posting returns; stored(saved) then checks the database. The
// poster is told "not saved" only when nothing was saved, "cannot be told"
// only when the desk cannot look, and never told saved without it.
inline void postWithCommitAnswerLost(Database &inner, const std::function<void(Database &)> &post,
                                     const std::function<void(bool saved)> &stored)
{
    using Lost = FailingDatabase::LostCommit;
    const struct
    {
        Lost lost;
        const QString *told; // nullptr: saved
    } cases[] = {
        {Lost::NotSaved, &kNotSavedAtCommit},
        {Lost::Unreachable, &kLostAtCommit},
        {Lost::Saved, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.lost));
        FailingDatabase desk(inner, 0);
        desk.lostCommit = c.lost;
        try {
            post(desk);
            EXPECT_EQ(c.told, nullptr) << "told saved";
        } catch (const DbError &e) {
            ASSERT_NE(c.told, nullptr) << e.text().toStdString();
            EXPECT_EQ(e.text(), *c.told);
        }
        stored(c.told == nullptr);
    }
}

// Reads with every list cut short after 0, 1, 2, ... rows until the read goes
// through (readCutShortUntilWhole): each read cut short fails with the
// lost-link message, never coming back short; more than atLeast were cut.
inline void expectEveryReadCutShortFails(Database &inner,
                                         const std::function<void(Database &)> &read,
                                         std::size_t atLeast)
{
    const std::vector<QString> told = readCutShortUntilWhole(inner, read);
    EXPECT_GT(told.size(), atLeast);
    EXPECT_EQ(told, std::vector<QString>(told.size(), kLostInPosting));
}

} // namespace fin::test
