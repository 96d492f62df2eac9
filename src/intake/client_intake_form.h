#pragma once
#include <array>

#include "toolkit/form.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace engine {
class DBEngine;
}

namespace intake {

// The boxes by what they hold. Their order is the design's numbering: a field's box is the design's
// "Text<n>" with n = its place + 1 (the client's phone is Text7); its label has a number of its own.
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
};

// "Atención a Clientes": records a new client together with the property the client brings.
// Its whole state is the text of its 19 boxes and which property boxes are shown; it lasts while the
// window stays loaded, hidden or shown.
class ClientIntakeForm : public toolkit::FormOf<ClientIntakeControls> {
public:
    ClientIntakeForm(toolkit::Runtime &runtime, engine::DBEngine &dbEngine);

protected:
    std::unique_ptr<ClientIntakeControls> createUi(QWidget *window) override;

private:
    void showBoxesForType();
    void clearBoxes();
    void storeClient();

    engine::DBEngine &dbEngine_;
};

} // namespace intake
