// platform/files/xlsx: reading and patching .xlsx packages, and the sheet model they hold.
#pragma once

#include <QString>

class QFileDevice;
struct zip_error;

namespace fin {

// Why the system refused a file operation (an errno value), in Chinese: the
// disk is full, no permission, a read-only disk, ... (Here, below the
// workbook packages, so that they say it too.)
QString fileErrorReason(int error);

// Why device refused to be opened or written: the system's reason
// (fileErrorReason) when error, the errno of the refusal, is set, else as
// near as the device's own error tells it, in Chinese all the same.
QString deviceWriteReason(const QFileDevice &device, int error);

// Why libzip could not write a package: the system's reason (fileErrorReason)
// when the system refused, else libzip's own error code.
QString zipWriteReason(zip_error *error);

} // namespace fin
