#pragma once
#include "toolkit/embedded_picture.h"

namespace app {

// The agency's pictures (src/app/resources/), decoded when the program is built.
extern const toolkit::EmbeddedPicture logo;
extern const toolkit::EmbeddedPicture icon;

} // namespace app
