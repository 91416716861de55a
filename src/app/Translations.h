#pragma once

class QCoreApplication;

namespace fin {

// Gives Qt's own dialogs and buttons (print, printer properties, file dialogs,
// OK and Cancel) their Simplified Chinese texts, whatever the system's language:
// loads Qt's translation from its translations folder into the application.
// False when the translation is not installed (the texts stay in English).
bool installQtTranslations(QCoreApplication &app);

} // namespace fin
