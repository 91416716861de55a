#pragma once

#include "platform/db/Database.h"
#include "support/ConnectionLossTexts.h"

#include <functional>
#include <vector>

namespace fin::test {

// Passes everything to a real connection but fails the k-th statement, a COPY
// or a batch included (counting only statements that contain failText, when one is given),
// as a broken connection or a full disk would. Shows that a posting broken
// anywhere leaves nothing behind. beforeStatement lets a test look at what the
// caller holds while its statements run (failAt 0: none fails). lostCommit
// loses a COMMIT's answer; beforeCommit acts just before COMMIT is sent.
class FailingDatabase final : public Database
{
public:
    FailingDatabase(Database &inner, int failAt, QString failText = {})
        : Database(inner.backend())
        , m_inner(inner)
        , m_failText(std::move(failText))
        , m_failAt(failAt)
    {}

    Backend backend() const override { return m_inner.backend(); }
    RowCursor query(const QString &sql, const QVariantList &params) override
    {
        check(sql);
        if (m_breakAfter >= 0 && sql.contains(m_breakText)) {
            return RowCursor(
                std::make_unique<BrokenList>(m_inner.query(sql, params), m_breakAfter));
        }
        return m_inner.query(sql, params);
    }
    int execute(const QString &sql, const QVariantList &params) override
    {
        check(sql);
        return m_inner.execute(sql, params);
    }
    int executePrepared(const QString &sql, const QVariantList &params) override
    {
        check(sql);
        return m_inner.executePrepared(sql, params);
    }
    int executePrepared(const QString &sql, const std::vector<BatchValue> &values) override
    {
        check(sql);
        return m_inner.executePrepared(sql, values);
    }
    qint64 insert(const QString &sql, const QVariantList &params, const QString &idColumn) override
    {
        check(sql);
        return m_inner.insert(sql, params, idColumn);
    }
    void copyIn(const QString &sql, const std::function<void(QByteArray &)> &nextPiece) override
    {
        check(sql);
        m_inner.copyIn(sql, nextPiece);
    }
    void insertEach(const QString &sql, qsizetype width, qsizetype rowCount,
                    const RowSource &rows) override
    {
        check(sql);
        m_inner.insertEach(sql, width, rowCount, rows);
    }
    void insertEach(const QString &sql, qsizetype width, qsizetype rowCount,
                    const BatchRowFiller &fill) override
    {
        check(sql);
        m_inner.insertEach(sql, width, rowCount, fill);
    }
    void beginTransaction() override
    {
        refuseWhileWaiting();
        m_inner.beginTransaction();
    }
    void commit() override
    {
        if (beforeCommit && m_inner.transactionDepth() == 1) {
            beforeCommit();
        }
        if (lostCommit == LostCommit::None || m_inner.transactionDepth() != 1) {
            m_inner.commit();
            return;
        }
        if (lostCommit == LostCommit::Saved) {
            m_inner.commit();
        } else if (lostCommit != LostCommit::InProgress) {
            m_inner.rollback();
        }
        m_down = lostCommit == LostCommit::Unreachable;
        lostCommit = LostCommit::None;
        throw CommitOutcomeUnknown();
    }
    void rollback() override { m_inner.rollback(); }
    int transactionDepth() const override { return m_inner.transactionDepth(); }
    // waitingCalls > 0: statements are refused as during another statement's
    // wait, and the next waitingCalls asks whether it waits say it does.
    bool waitingForServer() const override
    {
        if (waitingCalls > 0) {
            --waitingCalls;
            return true;
        }
        return m_inner.waitingForServer();
    }
    mutable int waitingCalls = 0;
    bool isOpen() const override { return !m_down && m_inner.isOpen(); }
    void ensureOpen() override
    {
        if (m_down) {
            throw DbError(QStringLiteral("injected: the server cannot be reached"));
        }
        m_inner.ensureOpen();
    }

    // The rows of every statement that contains text (and of readRows, which
    // reads them through query) stop after the first rows rows (when there
    // are more), as a link
    // broken while they come stops them: the read fails with the lost-link
    // message, as the connection's own cursor fails it.
    void breakListsAfter(QString text, int rows)
    {
        m_breakText = std::move(text);
        m_breakAfter = rows;
    }

    // Called with each statement before it is passed on (or failed).
    std::function<void(const QString &sql)> beforeStatement;

    // The answer to the next outermost COMMIT lost on the way back
    // (CommitOutcomeUnknown), the transaction committed (Saved) or not
    // (NotSaved, Unreachable), or the transaction left open on the inner
    // connection, as a server still at work on it (InProgress: the caller rolls
    // it back); after Unreachable no statement reaches the server any more, as
    // when it cannot be reached again.
    enum class LostCommit { None, Saved, NotSaved, Unreachable, InProgress };
    LostCommit lostCommit = LostCommit::None;
    // Called before the outermost COMMIT is passed on.
    std::function<void()> beforeCommit;

private:
    class BrokenList final : public RowCursor::Source
    {
    public:
        BrokenList(RowCursor rows, int breakAfter)
            : m_rows(std::move(rows))
            , m_left(breakAfter)
        {}
        bool next() override
        {
            if (!m_rows.next()) {
                return false; // the list ended before the cut: read whole
            }
            if (m_left-- == 0) {
                throw DbError(kLostInPosting);
            }
            return true;
        }
        QVariant value(int column) const override { return m_rows.value(column); }
        QVariant value(const QString &column) const override { return m_rows.value(column); }

    private:
        RowCursor m_rows;
        int m_left;
    };

    void refuseWhileWaiting() const
    {
        if (waitingCalls > 0) {
            throw DbError(QStringLiteral("上一项数据库操作还没有结束，请等它结束后再操作。"));
        }
    }

    void check(const QString &sql)
    {
        refuseWhileWaiting();
        if (m_down) {
            throw DbError(QStringLiteral("injected: the server cannot be reached"));
        }
        if (beforeStatement) {
            beforeStatement(sql);
        }
        if ((m_failText.isEmpty() || sql.contains(m_failText)) && ++m_seen == m_failAt) {
            throw DbError(QStringLiteral("injected failure"));
        }
    }

    Database &m_inner;
    QString m_failText;
    int m_failAt;
    int m_seen = 0;
    QString m_breakText;
    int m_breakAfter = -1;
    bool m_down = false;
};

// Runs read over inner with every list it reads cut short after 0, 1, 2, ...
// rows (FailingDatabase::breakListsAfter), until it goes through; returns what
// each run that failed was told, in order.
inline std::vector<QString> readCutShortUntilWhole(Database &inner,
                                                   const std::function<void(Database &)> &read)
{
    std::vector<QString> told;
    for (int cut = 0;; ++cut) {
        FailingDatabase failing(inner, 0);
        failing.breakListsAfter(QStringLiteral("SELECT"), cut);
        try {
            read(failing);
            return told;
        } catch (const DbError &e) {
            told.push_back(e.text());
        }
    }
}

} // namespace fin::test
