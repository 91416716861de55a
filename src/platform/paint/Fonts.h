// platform/paint: grids and printed pages: the grid, page surfaces, fonts.
#pragma once

namespace fin {

// The Chinese faces the windows and printed pages name, mapped to installed
// faces of about the same line height whose PDF text is the text drawn:
// 宋体 (SimSun and the other Song and FangSong names) -> AR PL UMing CN,
// 微软雅黑 (Microsoft YaHei, 黑体, MS Sans Serif) -> WenQuanYi Zen Hei.
// Noto Serif CJK SC and Noto Sans CJK SC follow each as the face for the
// characters it lacks. On screen, AR PL UMing up to 16 pixels is drawn in
// black and white, where its small characters stay legible (未 apart from 末,
// 银 from 眼); printed and PDF pages are untouched.
// In a program with widgets, a date box that would draw in WenQuanYi Zen Hei
// draws its digits and hyphens in DejaVu Sans, the desk's face for Latin
// text: Zen Hei's hyphen is a blot of three pixels at the windows' 12 pixels,
// and "2026-12-13" read as "2026·12·13". Calling it again changes nothing.
void installFontSubstitutions();

} // namespace fin
