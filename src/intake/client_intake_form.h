#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "intake/client_intake_store.h"
#include "toolkit/form.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace engine {
class DBEngine;
}

namespace intake {

// The boxes by what they hold. Each box's design name ("Text<n>": the client's phone is Text7), its label's,
// its place and what it stores are its row of kClientRows or kPropertyRows (client_intake_form.cpp).
enum class IntakeField {
    ClientType,
    Name,
    FirstSurname,
    SecondSurname,
    Nif,
    Age,
    Phone,
    PostalCode,
    Street,
    City,
    PropertyType,
    PropertyPhone,
    PropertyPostalCode,
    PropertyStreet,
    Number, // the client's street number
    PropertyNumber,
    PropertyCity,
    Province, // the property's
    Appraisal,
};
constexpr size_t kIntakeFieldCount = size_t(IntakeField::Appraisal) + 1;

// A field as the window shows it: its label's caption, and what its text fills when stored: a member
// of the new client or one of its property (the other is null).
struct IntakeFieldInfo {
    IntakeField field;
    const char *caption; // "Tipo", "N.I.F.": as the label above the box says
    std::string NewClient::*client;
    std::string NewProperty::*property;
};
// Every field in the window's on-screen order: the client frame's top to bottom, then the property
// frame's. Several captions ("Tipo", "Teléfono", "Calle"...) stand in both frames.
const std::vector<IntakeFieldInfo> &intakeFields();

// The client and the property that the fields' texts make, each text unchanged, as "&Aceptar" stores
// them.
struct IntakeEntry {
    NewClient client;
    NewProperty property;
};
IntakeEntry intakeEntry(const std::function<std::string(IntakeField)> &text);

struct ClientIntakeControls {
    std::array<QLineEdit *, kIntakeFieldCount> boxes{}; // by IntakeField
    std::array<QLabel *, kIntakeFieldCount> labels{};   // each box's caption, by IntakeField
    QLineEdit *box(IntakeField field) const { return boxes[size_t(field)]; }
    QLabel *label(IntakeField field) const { return labels[size_t(field)]; }
    QGroupBox *clientFrame;
    QGroupBox *propertyFrame;
    QPushButton *newClientButton; // empties every box
    QPushButton *acceptButton;    // stores the client with the property
    QPushButton *backButton;
    QPushButton *importButton; // not in the design: opens the import window (Ctrl+I too)
};

// "Atención a Clientes": records a new client together with the property the client brings.
// Its whole state is the text of its 19 boxes and which property boxes are shown; it lasts while the
// window stays loaded, hidden or shown.
class ClientIntakeForm : public toolkit::FormOf<ClientIntakeControls> {
    Q_OBJECT
public:
    ClientIntakeForm(toolkit::Runtime &runtime, engine::DBEngine &dbEngine);

signals:
    // "&Importar…" or Ctrl+I: whoever holds the import window opens it.
    void importRequested();

protected:
    std::unique_ptr<ClientIntakeControls> createUi(QWidget *window) override;

private:
    void showBoxesForType();
    void clearBoxes();
    void storeClient();

    engine::DBEngine &dbEngine_;
};

} // namespace intake
