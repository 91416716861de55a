// The demo's attachment picture and document, made in code.
#pragma once

#include "platform/db/Database.h"

namespace fin {

// The demo attachments' picture (a scanned invoice, JPEG, with its thumbnail)
// and document (a delivery note, PDF), made in code; the demo extension of the
// reimbursement subsystem.
void addDemoAttachmentFiles(Database &db);

} // namespace fin
