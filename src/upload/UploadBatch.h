#pragma once

#include "UploadMarker.h"
#include "UploadProtocol.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace fin::upload {

// The lines of one upload as they go out: every line's message, all built
// before the first byte is sent, and the debit and credit totals the closing
// check carries.
class UploadBatch
{
public:
    // Builds the messages of lines. Returns why they cannot go, naming the
    // line (a text the interface program cannot take, an amount or a running
    // total beyond what Money holds); an empty text when they can.
    QString build(const QList<UploadLine> &lines);

    int size() const { return static_cast<int>(m_messages.size()); }
    // The message of line number n, from 1.
    const QByteArray &message(int n) const { return m_messages[n - 1]; }
    // The closing check, with the totals.
    QByteArray check() const { return checkMessage(m_debitTotal, m_creditTotal); }

    // The lines' source records, each once.
    std::vector<SourceRecord> records() const { return sourceRecords(m_lines); }
    // The voucher names of those records, one a line, in the lines' order.
    QString recordNames(const std::vector<SourceRecord> &records) const;

private:
    QList<UploadLine> m_lines;
    QList<QByteArray> m_messages;
    Money m_debitTotal;
    Money m_creditTotal;
};

} // namespace fin::upload
