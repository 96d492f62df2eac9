#include "toolkit/bound_controls.h"

#include "toolkit/accessibility.h"
#include "toolkit/field_text.h"

namespace toolkit {

void BoundControl::fill(const engine::Value &value, engine::ColumnKind kind)
{
    kind_ = kind;
    filling_ = true;
    display(value);
    filling_ = false;
    dataChanged_ = false;
}

BoundTextBox::BoundTextBox(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!filling_)
            dataChanged_ = true;
    });
}

void BoundTextBox::display(const engine::Value &value)
{
    setText(fieldText(value, kind_));
    setCursorPosition(0);
}

engine::Value BoundTextBox::storedValue() const { return toolkit::storedValue(text(), kind_); }

BoundCheckBox::BoundCheckBox(QWidget *parent) : QCheckBox(parent)
{
    installAccessibility();
    connect(this, &QCheckBox::stateChanged, this, [this] {
        if (!filling_)
            dataChanged_ = true;
    });
}

void BoundCheckBox::display(const engine::Value &value) { setChecked(isYes(value)); }

engine::Value BoundCheckBox::storedValue() const { return std::int64_t{isChecked() ? 1 : 0}; }

}  // namespace toolkit
