// platform/files: files written whole: the desk's own files, settings, support log, workbooks.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace fin {

// The encoding a settings file is read and written back in. Windows saves such
// a file in the ANSI code page (GBK on the offices' PCs), as UTF-8 with or
// without a byte order mark, or as "Unicode" (UTF-16 with its mark, either
// byte order).
struct SettingsEncoding
{
    const char *codec = "UTF-8";
    QByteArray mark; // the byte order mark the file starts with, if any
    // Read as GBK, its bytes are UTF-8 too: which one it is cannot be told
    // for certain. New text beyond ASCII would be in one of them only.
    bool guessed = false;
    bool isUtf8() const { return qstrcmp(codec, "UTF-8") == 0; }
};

struct SettingsFileText
{
    QString text;
    SettingsEncoding encoding;
};

// The text of a settings file, or nothing when no encoding reads it. A file
// with a mark is in the mark's encoding. A file without one is UTF-8 or GBK,
// whichever reading is the more plausible: UTF-8 when its bytes are no GBK;
// GBK when they are no UTF-8, or when the UTF-8 reading holds characters no
// office writes; UTF-8 when the UTF-8 reading is words people write, or when
// the GBK reading holds a character outside the national standard's set (the
// characters every simplified Chinese text is written in) and the UTF-8
// reading is letters of one alphabet; else GBK. Read as GBK, bytes that are
// UTF-8 too are marked guessed. Text in the code
// pages' user-defined areas (what a Big5 file reads as) is no text: such a
// file reads as nothing.
std::optional<SettingsFileText> decodeSettingsFile(const QByteArray &bytes);

// Whether the bytes about to replace a settings file's bytes are still in its
// encoding: its mark and the text after it valid in the encoding, and, for a
// file read as GBK whose bytes were UTF-8 too, still UTF-8.
bool keepsItsEncoding(const QByteArray &before, const QByteArray &after,
                      const SettingsEncoding &encoding);

// The bytes of a settings file's text in its encoding, its mark first; nothing
// when the encoding cannot hold a character of it.
std::optional<QByteArray> encodeSettingsFile(const QString &text, const SettingsEncoding &encoding);

} // namespace fin
