#include "codecs/veltra.h"
