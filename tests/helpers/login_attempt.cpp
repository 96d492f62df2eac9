// One login as the program runs it: the login window with the access codes of the user's settings
// (XDG_CONFIG_HOME), a password typed into "Clave" and "&Aceptar" pressed. The password comes from
// standard input. Prints the level the menu then shows ("level: Directivo", or "level: " when refused)
// and every message the user was shown ("message: ...").
// Usage: login_attempt < password
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/access_codes.h"
#include "app/app_forms.h"
#include "toolkit/runtime.h"
#include "toolkit/translations.h"

int main(int argc, char *argv[]) {
    QApplication qapp(argc, argv);
    toolkit::installSpanishTranslation();
    std::string password;
    std::getline(std::cin, password);

    toolkit::AppSettings settings;
    settings.title = QStringLiteral("Brezo98");
    toolkit::Runtime runtime(settings);
    runtime.setHeadless(true);
    runtime.queueAnswer(toolkit::Answer::Cancel); // a refused password: "Cancelar" on the retry box
    app::AccessCodes codes;
    app::AppForms forms(runtime, codes);
    runtime.runHandler([&] { forms.user.show(); });
    QTest::keyClicks(forms.user.ui().password, QString::fromStdString(password));
    QTest::mouseClick(forms.user.ui().acceptButton, Qt::LeftButton);

    const QString level = forms.principal.isLoaded() ? forms.principal.ui().userLevel->text() : QString();
    std::printf("level: %s\n", qPrintable(level));
    for (const toolkit::Message &message : runtime.shownMessages())
        std::printf("message: %s\n", qPrintable(message.text));
    return 0;
}
