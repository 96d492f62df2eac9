#include "toolkit/bound_controls.h"

#include "toolkit/accessibility.h"
#include "toolkit/field_text.h"

namespace toolkit {

void BoundControl::fill(const engine::Value &value, engine::ColumnKind kind) {
    kind_ = kind;
    read_ = value;
    filling_ = true;
    display(value);
    filling_ = false;
    dataChanged_ = false;
}

namespace {

// The text without halves of characters outside the BMP: the length limit counts UTF-16 units and may
// cut such a character in two, which would store a replacement character instead of what the box shows.
QString withoutHalfCharacters(const QString &text) {
    QString whole;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            whole += text.mid(i++, 2);
        else if (!text[i].isSurrogate())
            whole += text[i];
    }
    return whole;
}

} // namespace

BoundTextBox::BoundTextBox(QWidget *parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (const QString whole = withoutHalfCharacters(text); whole.size() != text.size()) {
            setText(whole); // changes the text again, which marks the change
            return;
        }
        if (!filling_)
            dataChanged_ = true;
    });
}

void BoundTextBox::display(const engine::Value &value) {
    setText(fieldText(value, kind_));
    setCursorPosition(0);
}

engine::Value BoundTextBox::storedValue() const {
    return toolkit::storedValue(text(), kind_);
}

BoundCheckBox::BoundCheckBox(QWidget *parent) : QCheckBox(parent) {
    installAccessibility();
    connect(this, &QCheckBox::stateChanged, this, [this] {
        if (!filling_)
            dataChanged_ = true;
    });
}

void BoundCheckBox::display(const engine::Value &value) {
    setChecked(isYes(value));
}

engine::Value BoundCheckBox::storedValue() const {
    return std::int64_t{isChecked() ? 1 : 0};
}

} // namespace toolkit
