#pragma once

#include <QString>

namespace fin {

// Why the system refused a file operation (an errno value), in Chinese: the
// disk is full, no permission, a read-only disk, ... (Here, below the
// workbook packages, so that they say it too.)
QString fileErrorReason(int error);

} // namespace fin
