#pragma once

#include "platform/rules/Money.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <compare>

namespace fin::upload {

// The record a message line came from, which is marked uploaded once the
// accounting package has saved the upload.
enum class SourceTable { None, ReimbursementForm, IncomeVoucher };

struct SourceRecord
{
    SourceTable table = SourceTable::None;
    qint64 id = 0;
    auto operator<=>(const SourceRecord &) const = default;
};

// One line of the message layout (20 texts: columns 0 to 9 and the ten counted
// from the end) and its source record.
struct UploadLine
{
    QStringList cells;
    SourceRecord source;

    // The source from the cells: the voucher type of column 1 ("付款凭证" a
    // reimbursement form, "转帐凭证" or "收入凭证" an income voucher, anything
    // else none) and the record's ID in the last column.
    static UploadLine fromCells(const QStringList &cells);
    // "付款凭证 BX0001": the voucher type and number, for messages.
    QString name() const;
};

// The answers of the interface program.
enum class Answer { Received, ReceiveFailed, AmountsDiffer, Saved, SaveFailed };

// The 18 fields of the data message of line number n.
QStringList dataFields(int n, const QStringList &cells);
// A cell read as a number: its leading numeric part (none gives 0).
Money cellNumber(const QString &cell);

// The messages as they go over the wire, in GBK: the name ends with 0x16, every
// field with 0x15.
QByteArray dataMessage(const QStringList &fields);
QByteArray checkMessage(Money debitTotal, Money creditTotal);
QByteArray goodbyeMessage();

// Why the fields of line n cannot be sent (a separator character, or one GBK
// cannot encode), or an empty text when they can.
QString refusalOf(int n, const QStringList &fields);

// The answer at the front of buffer and its length in bytes; a length of 0
// when the buffer is the beginning of an answer still arriving, -1 when the
// buffer begins no answer.
struct AnswerMatch
{
    Answer answer = Answer::Received;
    qsizetype length = -1;
};
AnswerMatch matchAnswer(const QByteArray &buffer);

} // namespace fin::upload
