#pragma once

namespace fin {

// 宋体 -> Noto Serif CJK SC, 微软雅黑 -> Noto Sans CJK SC (and their Latin
// names), so windows and printed pages show Chinese with stable metrics.
void installFontSubstitutions();

} // namespace fin
