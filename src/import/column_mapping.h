#pragma once
#include <optional>
#include <string>
#include <vector>

#include "intake/client_intake_form.h"

class QSettings;

namespace importer {

// Which intake field each of a file's columns fills, by column; nullopt leaves the column out.
using ColumnMapping = std::vector<std::optional<intake::IntakeField>>;

// A header as it is compared: lower case, accents and punctuation gone, "N.I.F." and "nif" alike.
std::string foldedHeader(const std::string &header);

// The mapping a header row names, as the intake window's labels name its fields ("Tipo", "Nombre",
// "N.I.F.", ... "Tasación", "Provincia"), a few common other names too ("DNI", "CP", "Localidad").
// A caption that both frames have ("Tipo", "Teléfono", "Código Postal", "Calle", "Número", "Ciudad")
// goes to the client's field the first time and to the property's the next, unless the header says
// whose ("Calle de la propiedad", "Tipo de cliente"). No field is filled by two columns; the counters'
// names (NumeroCliente, NumeroPropiedad) fill none.
ColumnMapping guessMapping(const std::vector<std::string> &header);

// A field by a name that lasts (its table and column, "clientes.NIF"), for the settings.
std::string fieldKey(intake::IntakeField field);
std::optional<intake::IntakeField> fieldOfKey(const std::string &key);
// The field's name for the user: its caption, and whose it is ("Tipo (cliente)", "Calle (propiedad)").
std::string fieldTitle(intake::IntakeField field);

// What the user chose for each header, kept for next time under the header's folded text (and its
// place among equal headers): a remembered choice, "leave out" included, wins over the guess.
void rememberMapping(QSettings &settings, const std::vector<std::string> &header,
                     const ColumnMapping &mapping);
ColumnMapping rememberedMapping(const QSettings &settings, const std::vector<std::string> &header);

} // namespace importer
