#pragma once
#include <QString>
#include <memory>
#include <vector>

#include "review/review_screen.h"

namespace review {

// The five review screens as data. Each names its window ("frmClientesPendientes", ...).
const std::vector<ScreenDesign> &screenDesigns();
const ScreenDesign *findScreenDesign(const QString &name); // without regard to case; nullptr if none

// A review screen built from its design, or nullptr for an unknown name.
std::unique_ptr<ReviewScreen> makeReviewScreen(toolkit::Runtime &runtime, const QString &name);
// All five, each registered with the runtime under its name (as the main menu reaches them).
std::vector<std::unique_ptr<ReviewScreen>> makeReviewScreens(toolkit::Runtime &runtime);

} // namespace review
