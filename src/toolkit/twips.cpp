#include "toolkit/twips.h"
