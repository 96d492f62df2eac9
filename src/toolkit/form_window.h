#pragma once
#include <QWidget>

namespace toolkit {

class Form;

// The top-level widget of a loaded form: turns the close box into an unload and resizes into onResize().
class FormWindow : public QWidget {
public:
    explicit FormWindow(Form *form);
    // After an unload or the end of the program the widget may outlive its form's interest in it until
    // deleted.
    void detach() { form_ = nullptr; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Tab and Shift+Tab stop once at each option group (see OptionButton::groupTabStop).
    bool focusNextPrevChild(bool next) override;

private:
    Form *form_;
};

} // namespace toolkit
