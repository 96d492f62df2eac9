#pragma once
#include "toolkit/form.h"

class QGroupBox;
class QLabel;

namespace app {

// The splash: title, version and logo, shown while the login window loads. Reacts to nothing.
class FormSplash : public toolkit::Form {
public:
    explicit FormSplash(toolkit::Runtime &runtime);

    QLabel *lblVersion() { window(); return lblVersion_; }
    QLabel *lblProductName() { window(); return lblProductName_; }
    // No close box: a visible splash alone does not keep the program running.
    bool hasCloseBox() const override { return false; }

protected:
    void createControls(QWidget *window) override;
    void onLoad() override;
    void controlsDestroyed() override;

private:
    QLabel *lblVersion_ = nullptr;
    QLabel *lblProductName_ = nullptr;
};

}  // namespace app
