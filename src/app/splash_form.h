#pragma once
#include "toolkit/form.h"

class QLabel;

namespace app {

struct SplashControls {
    QLabel *productName; // the program's title
    QLabel *version;
};

// The splash: title, version and logo, shown while the login window loads. Reacts to nothing.
class SplashForm : public toolkit::FormOf<SplashControls> {
public:
    explicit SplashForm(toolkit::Runtime &runtime);

    // No close box: a visible splash alone does not keep the program running.
    bool hasCloseBox() const override { return false; }

protected:
    std::unique_ptr<SplashControls> createUi(QWidget *window) override;
    void onLoad() override;
};

} // namespace app
