#pragma once
#include <QString>
#include <array>
#include <cstdint>

#include "app/access_codes.h"
#include "toolkit/form.h"

class QLabel;
class QPushButton;

namespace toolkit {
class OptionButton;
}

namespace app {

struct MainMenuControls {
    QLabel *userLevel;
    QLabel *sectionTitle;                             // the chosen section
    std::array<toolkit::OptionButton *, 15> option{}; // by the option's number, 1..14 (see the menu table)
    QPushButton *newUserButton;
    QPushButton *acceptButton;
    QPushButton *exitButton;
};

// The main menu: departments on the left, sections on the right; "&Aceptar" opens the work window of
// the chosen section, reached by its name through the runtime.
class MainMenuForm : public toolkit::FormOf<MainMenuControls> {
    Q_OBJECT
public:
    explicit MainMenuForm(toolkit::Runtime &runtime);

    // The chosen section's code, 0..9 (0: none chosen). Outlives unloading.
    std::uint8_t sectionCode = 0;

    // The name of the work window that "&Aceptar" opens for a section code; empty for codes that open none.
    static QString sectionWindowName(int code);

    // Set by each accepted login. The administrator level cannot choose "Dirección": its department and
    // its sections are disabled from the first display, and a section code kept from an earlier
    // director's session opens nothing of it.
    void setUser(AccessLevel level);
    // The level of the last login (each work window it opens is told it too: Form::openedAt()).
    AccessLevel level() const;

signals:
    void newLoginRequested(); // "&Nuevo usuario": the menu has gone

protected:
    std::unique_ptr<MainMenuControls> createUi(QWidget *window) override;

private:
    void choose(int option);
    void clearSections();
    void openSection();
    void exitProgram();
};

} // namespace app
