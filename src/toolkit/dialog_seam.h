#pragma once
#include <utility>

namespace toolkit {

// A question a dialog asks the user, which tests may answer instead: the provider in use, the dialog
// itself unless replaced.
template <typename Provider> class DialogSeam {
public:
    explicit DialogSeam(Provider dialog) : dialog_(dialog), current_(std::move(dialog)) {}

    // An empty replacement brings back the dialog. Returns the provider it replaces.
    Provider replace(Provider replacement) {
        Provider old = std::move(current_);
        current_ = replacement ? std::move(replacement) : dialog_;
        return old;
    }
    const Provider &current() const { return current_; }

private:
    const Provider dialog_;
    Provider current_;
};

} // namespace toolkit
