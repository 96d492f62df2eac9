#pragma once

namespace toolkit {

// Installs Qt's own Spanish translation (qtbase_es), so standard buttons read "Aceptar", "Cancelar",
// "Reintentar". Safe to call more than once; returns whether the translation was found.
bool installSpanishTranslation();

} // namespace toolkit
