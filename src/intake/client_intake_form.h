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

struct ClientIntakeControls {
    std::array<QLineEdit *, 20> box{}; // by the box's number, 1..19 (objectName "Text<number>")
    std::array<QLabel *, 20> label{};  // by the label's number, 1..19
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
