#include "codecs/key_stretch.h"
