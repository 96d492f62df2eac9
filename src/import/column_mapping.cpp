/*
 * Turns a spreadsheet's header row into a mapping from columns to intake fields, and keeps the
 * user's choices in QSettings. Headers and field captions are compared in one folded form, made by
 * splitting a header into words and joining them. guessMapping strips owner and link words, swaps
 * in a known other name, and takes the first untaken intake field with that caption. fieldKey and
 * fieldOfKey turn fields into table-and-column strings for storage, and settingKeys names each
 * column by its folded header and its place among equal headers. rememberedMapping starts from the
 * guess and lets each stored value override it; a stored "-" leaves the column out.
 */
#include "import/column_mapping.h"

#include <QSettings>
#include <map>
#include <set>

#include "engine/text/text_fold.h"

namespace importer {

namespace {

using intake::IntakeField;
using intake::IntakeFieldInfo;

// Whose field a header names: Either until a word of kPropertyWords or kClientWords is seen, and
// the last such word in the header decides.
enum class Owner { Either, Client, Property };

// The words of a header, folded: split at what is not a letter or digit and where a lower-case letter
// meets an upper-case one ("TipoCliente" is "tipo", "cliente").
std::vector<std::string> words(const std::string &header) {
    // For "TipoCliente" the split gives "Tipo" and "Cliente", folded to "tipo" and "cliente".
    // "N.I.F." gives three one-letter words, which foldedHeader joins back into "nif".
    std::vector<std::string> out;
    std::string word;
    const auto flush = [&] {
        if (!word.empty())
            out.push_back(engine::foldForSearch(word));
        word.clear();
    };
    char previous = 0;
    for (char c : header) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up count as letters, so a multi-byte character stays inside its word
        // until folding; only ASCII letters can mark a case change.
        const bool letterOrDigit =
            u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letterOrDigit) {
            flush();
        } else {
            // Only a lower-case letter followed by an upper-case one starts a new word, so an
            // all-capitals header such as "NIF" stays one word.
            if (c >= 'A' && c <= 'Z' && previous >= 'a' && previous <= 'z')
                flush();
            word += c;
        }
        previous = c;
    }
    flush();
    // Folded letters beyond ASCII (º, ª) say nothing.
    for (std::string &w : out)
        std::erase_if(w, [](char c) { return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')); });
    // A word made only of such letters becomes empty here and is dropped, so it neither joins the
    // name nor counts as a word.
    std::erase_if(out, [](const std::string &w) { return w.empty(); });
    return out;
}

std::string joined(const std::vector<std::string> &parts) {
    std::string out;
    for (const std::string &part : parts)
        out += part;
    return out;
}

// Words that link a name to its owner, as in "Calle de la propiedad"; guessMapping drops them from
// the name it compares.
const std::set<std::string> kLinkWords = {"de", "del", "la", "el", "los", "las", "y", "en"};
const std::set<std::string> kPropertyWords = {"propiedad", "inmueble", "vivienda", "finca"};
const std::set<std::string> kClientWords = {"cliente", "titular"};
// Other names of the fields, as the folded caption they stand for.
const std::map<std::string, std::string> kOtherNames = {{"dni", "nif"},
                                                        {"nie", "nif"},
                                                        {"cp", "codigopostal"},
                                                        {"codpostal", "codigopostal"},
                                                        {"localidad", "ciudad"},
                                                        {"poblacion", "ciudad"},
                                                        {"municipio", "ciudad"},
                                                        {"apellido1", "primerapellido"},
                                                        {"apellido2", "segundoapellido"},
                                                        {"direccion", "calle"},
                                                        {"domicilio", "calle"},
                                                        {"num", "numero"},
                                                        {"tel", "telefono"},
                                                        {"telf", "telefono"},
                                                        {"movil", "telefono"},
                                                        {"precio", "tasacion"},
                                                        {"valor", "tasacion"},
                                                        {"tipocliente", "tipo"},
                                                        {"tipopropiedad", "tipo"}};
// The counters: given by the database, never a field of the intake.
const std::set<std::string> kCounters = {"numerocliente", "numeropropiedad", "numerocontrato"};

// A field counts as the client's when it points at a client column; otherwise it is taken as the
// property's.
bool isClientField(const IntakeFieldInfo &field) {
    return field.client != nullptr;
}

// Linear search of intakeFields; a field not in the list falls back to the first entry, so a
// reference is always returned.
const IntakeFieldInfo &infoOf(IntakeField field) {
    for (const IntakeFieldInfo &info : intake::intakeFields())
        if (info.field == field)
            return info;
    return intake::intakeFields().front();
}

// Where the header stands among the headers equal to it once folded (0 for the first).
std::vector<std::string> settingKeys(const std::vector<std::string> &header) {
    // For {"NIF", "N.I.F.", ""} the keys end in nif_0, nif_1 and sin_nombre_0. Equal headers keep
    // separate choices, and swapping two different headers leaves their keys as they were.
    std::map<std::string, int> seen;
    std::vector<std::string> keys;
    for (const std::string &name : header) {
        std::string folded = foldedHeader(name);
        if (folded.empty())
            folded = "sin_nombre";
        keys.push_back("importacion/columnas/" + folded + "_" + std::to_string(seen[folded]++));
    }
    return keys;
}

} // namespace

std::string foldedHeader(const std::string &header) {
    return joined(words(header));
}

ColumnMapping guessMapping(const std::vector<std::string> &header) {
    ColumnMapping mapping(header.size());
    std::set<IntakeField> taken;
    for (size_t column = 0; column < header.size(); ++column) {
        // The counter check uses the whole folded header, before owner words are stripped, so
        // "NumeroCliente" is skipped rather than read as the client's "numero".
        if (kCounters.count(foldedHeader(header[column])))
            continue;
        Owner owner = Owner::Either;
        std::vector<std::string> core;
        for (const std::string &word : words(header[column])) {
            if (kPropertyWords.count(word))
                owner = Owner::Property;
            else if (kClientWords.count(word))
                owner = Owner::Client;
            else if (!kLinkWords.count(word))
                core.push_back(word);
        }
        // "Tipo de cliente" leaves owner Client and core "tipo". A header written "tipocliente" is
        // a single word, so kOtherNames turns it into "tipo" with the owner still Either.
        std::string name = joined(core);
        if (const auto other = kOtherNames.find(name); other != kOtherNames.end())
            name = other->second;
        // Fields are tried in intakeFields order and taken ones are skipped. With a caption shared
        // by client and property, the first header gets whichever comes first in that list and a
        // second equal header gets the other.
        for (const IntakeFieldInfo &field : intake::intakeFields()) {
            if (taken.count(field.field) || foldedHeader(field.caption) != name)
                continue;
            // An Either header accepts either owner; a stated owner rejects the other's field,
            // leaving the column unmapped if its own field is already taken.
            if ((owner == Owner::Client && !isClientField(field)) ||
                (owner == Owner::Property && isClientField(field)))
                continue;
            mapping[column] = field.field;
            taken.insert(field.field);
            break;
        }
    }
    return mapping;
}

std::string fieldKey(IntakeField field) {
    const IntakeFieldInfo &info = infoOf(field);
    // The client column wins when set; the key is the table name and column name joined by a dot.
    return info.client ? std::string(intake::kClientTable) + "." + intake::clientColumnOf(info.client)
                       : std::string(intake::kPropertyTable) + "." + intake::propertyColumnOf(info.property);
}

std::optional<IntakeField> fieldOfKey(const std::string &key) {
    // Compares against every field's key, so an unknown value or the stored "-" gives nullopt.
    for (const IntakeFieldInfo &info : intake::intakeFields())
        if (fieldKey(info.field) == key)
            return info.field;
    return std::nullopt;
}

std::string fieldTitle(IntakeField field) {
    const IntakeFieldInfo &info = infoOf(field);
    return std::string(info.caption) + (isClientField(info) ? " (cliente)" : " (propiedad)");
}

void rememberMapping(QSettings &settings, const std::vector<std::string> &header,
                     const ColumnMapping &mapping) {
    const std::vector<std::string> keys = settingKeys(header);
    // Writes only as many columns as both the header and the mapping have; an unmapped column is
    // stored as "-", so leaving a column out is remembered too.
    for (size_t column = 0; column < keys.size() && column < mapping.size(); ++column)
        settings.setValue(QString::fromStdString(keys[column]),
                          QString::fromStdString(mapping[column] ? fieldKey(*mapping[column]) : "-"));
}

ColumnMapping rememberedMapping(const QSettings &settings, const std::vector<std::string> &header) {
    ColumnMapping mapping = guessMapping(header);
    const std::vector<std::string> keys = settingKeys(header);
    for (size_t column = 0; column < keys.size(); ++column) {
        const QVariant kept = settings.value(QString::fromStdString(keys[column]));
        // A column with no stored value keeps the guess.
        if (!kept.isValid())
            continue;
        const std::optional<IntakeField> field = fieldOfKey(kept.toString().toStdString());
        // A field the user gave this column leaves whichever column the guess had given it.
        if (field)
            for (auto &other : mapping)
                if (other == field)
                    other.reset();
        // Assigned after the clearing, so this column keeps its field; a later column with the
        // same stored field takes it from an earlier one.
        mapping[column] = field;
    }
    return mapping;
}

} // namespace importer
