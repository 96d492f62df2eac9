/*
 * Builds the splash window and fills in its title and version when the form loads. createUi lays
 * out a window with no caption, holding a grey frame with fixed labels, the logo and two labels
 * kept in SplashControls. onLoad then writes the runtime's version numbers and title into those
 * two labels and sizes each one to its new text. The fixed labels are sized once, here.
 */
#include "app/splash_form.h"

#include <QFrame>
#include <QLabel>

#include "app/pictures.h"
#include "toolkit/controls.h"
#include "toolkit/runtime.h"

namespace app {

using namespace toolkit;

namespace {

// Every splash label uses Arial at the given size, is always top-aligned, and is left-aligned
// unless the caller gives another horizontal alignment.
QLabel *splashLabel(QWidget *frame, const QString &text, const QRect &rect, double points, bool bold,
                    Qt::Alignment align = Qt::AlignLeft) {
    QLabel *l = label(frame, text, rect);
    l->setFont(designFont(QStringLiteral("Arial"), points, bold));
    l->setAlignment(align | Qt::AlignTop);
    return l;
}

} // namespace

SplashForm::SplashForm(Runtime &runtime) : FormOf(runtime, QStringLiteral("FormSplash")) {}

std::unique_ptr<SplashControls> SplashForm::createUi(QWidget *w) {
    auto ui = std::make_unique<SplashControls>();
    // NoCaption leaves the window with no title bar, and the title passed is empty.
    QWidget *client = designWindow(w, QString(), rectTw(630, 615, 7635, 4710), Border::NoCaption);

    QFrame *fraMainFrame = plainFrame(client, rectTw(45, 0, 7500, 4590));
    fraMainFrame->setObjectName(QStringLiteral("fraMainFrame"));
    // Light grey: the system colour of inactive caption text (19) in the design.
    fraMainFrame->setAutoFillBackground(true);
    // palette() hands back a copy, so the colour is set on that copy and then set back. The
    // autoFillBackground call above is what makes the frame paint it.
    QPalette p = fraMainFrame->palette();
    p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    fraMainFrame->setPalette(p);

    splashLabel(fraMainFrame, QStringLiteral("Con licencia para Inmobiliaria BREZO S.L."),
                rectTw(270, 300, 6855, 255), 8.25, false, Qt::AlignRight)
        ->setObjectName(QStringLiteral("lblLicenseTo"));
    QLabel *company = splashLabel(fraMainFrame, QStringLiteral("Inmobiliaria BREZO"),
                                  rectTw(3240, 765, 3960, 435), 18, true);
    company->setObjectName(QStringLiteral("lblCompanyProduct"));
    // Sized after setFont, so the sizing uses the 18-point bold font and not the default one.
    sizeToText(company);

    // A plain label holding a pixmap, aligned to its top left, so the logo is not scaled to the
    // rectangle.
    QLabel *picLogo = new QLabel(fraMainFrame); // a picture box shows the picture at its own size
    picLogo->setObjectName(QStringLiteral("picLogo"));
    picLogo->setPixmap(pixmapOf(logo));
    picLogo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picLogo->setGeometry(rectTw(240, 840, 2655, 2775));

    // Left empty here; onLoad gives it the runtime's title.
    ui->productName = splashLabel(fraMainFrame, QString(), rectTw(3240, 1200, 1980, 765), 32.25, true);
    ui->productName->setObjectName(QStringLiteral("lblProductName"));
    QLabel *platform = splashLabel(fraMainFrame, QStringLiteral("Linux"), rectTw(5445, 2400, 1830, 360),
                                   15.75, true, Qt::AlignRight);
    platform->setObjectName(QStringLiteral("lblPlatform"));
    sizeToText(platform);
    // "Versión" is only placeholder text until onLoad replaces it.
    ui->version = splashLabel(fraMainFrame, QStringLiteral("Versión"), rectTw(6360, 2760, 885, 285), 12, true,
                              Qt::AlignRight);
    ui->version->setObjectName(QStringLiteral("lblVersion"));
    splashLabel(fraMainFrame, QStringLiteral("Copyright © 1998"), rectTw(4710, 3120, 2415, 255), 8.25, false)
        ->setObjectName(QStringLiteral("lblCopyright"));
    splashLabel(fraMainFrame, QStringLiteral("Inmobiliaria BREZO S.L."), rectTw(4710, 3360, 2415, 255), 8.25,
                false)
        ->setObjectName(QStringLiteral("lblCompany"));
    splashLabel(fraMainFrame, QStringLiteral("Advertencia a los usuarios"), rectTw(300, 3720, 6855, 195),
                8.25, false)
        ->setObjectName(QStringLiteral("lblWarning"));
    return ui;
}

void SplashForm::onLoad() {
    const AppSettings &s = runtime().settings();
    // Each arg() fills the lowest-numbered marker still left, so major 1, minor 0, revision 5
    // gives "Version 1.0.5".
    ui().version->setText(QStringLiteral("Version %1.%2.%3").arg(s.major).arg(s.minor).arg(s.revision));
    // Sized again after the new text, since the placeholder was shorter.
    sizeToText(ui().version);
    ui().productName->setText(runtime().title());
    sizeToText(ui().productName);
}

} // namespace app
