#pragma once

// A real small disk that another program fills while the desk writes a
// workbook, and frees again a few writes later (a download or a back-up
// ending): the disk is filled right before the writer's Nth write and freed
// before its Mth, at the same call in every run (WatchedCalls). And the
// workbook read back apart from the desk, with Python's own zip and XML
// readers.

#include "support/ExternalTools.h"
#include "support/FileBytes.h"
#include "support/SmallDisk.h"
#include "support/WatchedCalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <utility>

namespace fin::test {

// One export with the disk full for a moment: from its write number `from`
// on (0: the disk had room all along), and what the clerk was told of a
// failure (empty when the export said it was written).
struct FullMoment
{
    int from = 0;
    QString failure;
};

// Runs work (an export: it returns what the clerk is told of a failure, or
// empty) with its writes counted, then again with the disk full from a
// quarter, a half and three quarters of them on (or, with places, from each
// of that many writes spread evenly over them), for span writes each time;
// prepare puts the old file, or none, in place before each run, and check
// looks at what each run left. Returns why the writes cannot be watched, or
// empty once every run was made.
inline QString exportWithDiskFullForAMoment(SmallDisk &disk, const std::function<void()> &prepare,
                                            const std::function<QString()> &work,
                                            const std::function<void(const FullMoment &)> &check,
                                            int span, int places = 3)
{
    int writes = 0;
    prepare();
    FullMoment roomy;
    const QString whyNot = WatchedCalls::run(
        [&] { roomy.failure = work(); },
        [&](const WatchedCall &call) { writes += call.kind == WatchedCall::Write; });
    if (!whyNot.isEmpty()) {
        return whyNot;
    }
    check(roomy);
    for (int place = 1; place <= places; ++place) {
        prepare();
        FullMoment moment;
        moment.from = std::max(1, writes * place / (places + 1));
        int n = 0;
        const QString stopped = WatchedCalls::run([&] { moment.failure = work(); },
                                                  [&](const WatchedCall &call) {
                                                      if (call.kind != WatchedCall::Write) {
                                                          return;
                                                      }
                                                      ++n;
                                                      if (n == moment.from) {
                                                          disk.fillSpace();
                                                      } else if (n == moment.from + span) {
                                                          disk.freeSpace();
                                                      }
                                                  });
        disk.freeSpace();
        if (!stopped.isEmpty()) {
            return stopped;
        }
        check(moment);
    }
    return {};
}

// The workbook at path as Python reads it: {"whole": true, "rows": {part:
// [rows, last row number]}, "cells": {part: digest}} for each worksheet part
// (the digest of each cell's reference and text, the text of its <v> or of
// the <t> of its inline string), every XML part parsed and every part's
// checksum checked; {"whole": false, "fault": ...} else.
inline QJsonObject workbookAsRead(const QString &python, const QString &path)
{
    const char *script = R"PY(
import hashlib, json, sys, zipfile
import xml.etree.ElementTree as ET
out = {"whole": True, "rows": {}, "cells": {}}
def local(tag):
    return tag.rsplit("}", 1)[-1]
try:
    with zipfile.ZipFile(sys.argv[1]) as z:
        bad = z.testzip()
        if bad:
            raise ValueError("checksum of " + bad)
        for name in z.namelist():
            if not (name.endswith(".xml") or name.endswith(".rels")):
                continue
            count, last = 0, 0
            cells = hashlib.sha256()
            with z.open(name) as f:
                for _, el in ET.iterparse(f):
                    if local(el.tag) == "c":
                        text = "".join(t.text or "" for t in el.iter()
                                       if local(t.tag) in ("v", "t"))
                        cells.update((el.get("r", "") + "\t" + text + "\n").encode())
                    if local(el.tag) == "row":
                        count += 1
                        last = int(el.get("r", last + 1))
                        el.clear()
            if "/worksheets/" in name:
                out["rows"][name] = [count, last]
                out["cells"][name] = cells.hexdigest()
except Exception as e:
    out = {"whole": False, "fault": str(e)}
print(json.dumps(out))
)PY";
    return scriptJson(python, script, path);
}

// The files in folder, hidden ones too.
inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// Checks what each run of exportWithDiskFullForAMoment left at path: the run
// with room a workbook that reads whole; each other run either a workbook
// that reads whole with the same rows, or, told of a failure, the old file
// (old; empty for none) alone in its folder and a message naming the file and
// the disk (told: the words before the file's sentence).
class FullMomentCheck
{
public:
    FullMomentCheck(QString python, QString path, QByteArray old, QString told)
        : m_python(std::move(python))
        , m_path(std::move(path))
        , m_old(std::move(old))
        , m_told(std::move(told))
    {}

    void operator()(const FullMoment &m)
    {
        SCOPED_TRACE(testing::Message() << "disk full from write " << m.from);
        const bool exists = QFileInfo::exists(m_path);
        if (m.failure.isEmpty()) {
            const QJsonObject read = workbookAsRead(m_python, m_path);
            EXPECT_TRUE(read[QStringLiteral("whole")].toBool())
                << "said written, but: " << read[QStringLiteral("fault")].toString().toStdString();
            if (m.from == 0) {
                m_rows = read[QStringLiteral("rows")].toObject();
                m_cells = read[QStringLiteral("cells")].toObject();
                EXPECT_FALSE(m_rows.isEmpty());
            } else {
                EXPECT_EQ(read[QStringLiteral("rows")].toObject(), m_rows);
                EXPECT_EQ(read[QStringLiteral("cells")].toObject(), m_cells)
                    << "said written, but a cell's text differs from the export with room";
            }
        } else {
            EXPECT_NE(m.from, 0) << m.failure.toStdString();
            ++m_refused;
            const QString file = QDir::toNativeSeparators(m_path);
            EXPECT_TRUE(
                m.failure.startsWith(m_told + QStringLiteral("无法写入文件 %1（").arg(file)))
                << m.failure.toStdString();
            EXPECT_TRUE(m.failure.contains(QStringLiteral("磁盘"))) << m.failure.toStdString();
            EXPECT_TRUE(m.failure.endsWith(m_old.isEmpty()
                                               ? QStringLiteral("），没有建立这个文件。")
                                               : QStringLiteral("），文件保持原样。")))
                << m.failure.toStdString();
            EXPECT_EQ(exists, !m_old.isEmpty());
            if (!m_old.isEmpty()) {
                EXPECT_EQ(fileBytes(m_path), m_old);
            }
        }
        EXPECT_EQ(filesIn(QFileInfo(m_path).absolutePath()),
                  exists ? QStringList{QFileInfo(m_path).fileName()} : QStringList());
    }

    // How many runs were told of a failure: none means the disk was never
    // full where it mattered, and the runs showed nothing.
    int refused() const { return m_refused; }

private:
    QString m_python;
    QString m_path;
    QByteArray m_old;
    QString m_told;
    QJsonObject m_rows;
    QJsonObject m_cells;
    int m_refused = 0;
};

} // namespace fin::test
